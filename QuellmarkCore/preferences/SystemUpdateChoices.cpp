#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"

namespace quellmark {

SystemUpdateChoices::Change SystemUpdateChoices::change(const SystemUpdateChoices& from,
                                                        const SystemUpdateChoices& to) noexcept {
    if (from.checks != to.checks) {
        return to.checks ? Change::checkNow : Change::stopChecking;
    }
    return to.checks && from.showsMajors != to.showsMajors ? Change::recount : Change::none;
}

bool SystemUpdateChoices::shows(const SystemUpdate& update) const noexcept {
    if (!checks)
        return false;
    return showsMajors || update.kind != SystemUpdate::Kind::majorUpgrade;
}

SystemUpdateState SystemUpdateChoices::kept(const SystemUpdateState& state) const {
    return checks ? state : SystemUpdateState::unknown();
}

SystemUpdateChoices::Change SystemUpdateChoices::Applied::apply(
    const SystemUpdateChoices& next) noexcept {
    const auto before = choices;
    choices = next;
    return change(before, next);
}

}  // namespace quellmark
