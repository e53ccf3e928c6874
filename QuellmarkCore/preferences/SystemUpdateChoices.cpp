#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"

namespace quellmark {

SystemUpdateChoices::Change SystemUpdateChoices::change(const SystemUpdateChoices& from,
                                                        const SystemUpdateChoices& to) noexcept {
    if (from.checks != to.checks) {
        return to.checks ? Change::checkNow : Change::stopChecking;
    }
    return to.checks && from.showsMajors != to.showsMajors ? Change::recount : Change::none;
}

SystemUpdateChoices::Change SystemUpdateChoices::Applied::apply(
    const SystemUpdateChoices& next) noexcept {
    const auto before = choices;
    choices = next;
    return change(before, next);
}

}  // namespace quellmark
