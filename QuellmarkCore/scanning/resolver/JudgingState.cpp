#include "QuellmarkCore/scanning/resolver/JudgingState.hpp"

#include <algorithm>

namespace quellmark {

void JudgingState::withhold(UpdateChannel channel, const RemoteRelease& release,
                            const std::string& reason,
                            const std::optional<std::string>& provenanceText) {
    auto found = std::find_if(reports.begin(), reports.end(), [&](const SourceReport& report) {
        return report.channel == channel;
    });
    if (found == reports.end()) {
        return;
    }
    SourceReport withheld;
    withheld.channel = channel;
    withheld.outcome = SourceReport::Outcome::Withheld{release.latestVersion, reason};
    withheld.homePage = release.homePage;
    withheld.latestReleaseDate = release.sourceLatestReleaseDate;
    withheld.sourceConfirmedAt = release.sourceConfirmedAt;
    withheld.provenance = provenanceText;
    *found = std::move(withheld);
}

}  // namespace quellmark
