#include "QuellmarkCore/install/InstallOutcome.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"

#include <optional>

namespace quellmark {

bool InstallOutcome::versionAdvanced(std::string_view from, std::string_view to,
                                     std::string_view fromBuild, std::string_view toBuild) {
    if (to.empty()) {
        return false;
    }
    auto given = [](std::string_view build) {
        return build.empty() ? std::nullopt : std::optional<std::string_view>(build);
    };
    switch (AppVersion::compare(to, given(toBuild), from, given(fromBuild))) {
        case ComparisonResult::descending:
            return true;
        case ComparisonResult::ascending:
            return false;
        case ComparisonResult::same:
            break;
    }
    return !fromBuild.empty() && !toBuild.empty() &&
           AppVersion::compare(toBuild, fromBuild) == ComparisonResult::descending;
}

}  // namespace quellmark
