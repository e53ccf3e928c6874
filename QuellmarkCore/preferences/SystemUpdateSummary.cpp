#include "QuellmarkCore/preferences/SystemUpdateSummary.hpp"

#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Wording.hpp"

#include <cstdint>

namespace quellmark {

SystemUpdateSummary::SystemUpdateSummary(const SystemUpdateState& state,
                                         const SystemUpdateChoices& choices) {
    for (const SystemUpdate& update : state.updates()) {
        if (choices.shows(update))
            shown.push_back(update);
    }
    for (const SystemUpdate& update : shown) {
        if (update.kind == SystemUpdate::Kind::majorUpgrade)
            majors.push_back(update);
        else
            waiting.push_back(update);
    }
}

std::optional<std::string> SystemUpdateSummary::headline() const {
    if (waiting.empty())
        return std::nullopt;
    const std::string subject = waiting.size() == 1
                                    ? waiting.front().displayTitle()
                                    : Copy::appleUpdates(static_cast<std::int64_t>(waiting.size()));
    return wording::filled("%@ available", {std::string_view(subject)});
}

}  // namespace quellmark
