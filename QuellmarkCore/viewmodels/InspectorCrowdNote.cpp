#include "QuellmarkCore/viewmodels/InspectorCrowdNote.hpp"

#include "QuellmarkCore/models/PlaceholderVersion.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/support/Localized.hpp"

#include <algorithm>
#include <variant>

namespace quellmark::InspectorModel {

std::optional<std::string> selfUpdatingCrowdNote(
    const ScanResult::StoredStatus& status) {
    if (status.kind != ScanResult::StoredStatus::Kind::selfUpdating || status.latestSelfUpdating ||
        PlaceholderVersion::statesNoRelease(status.app) || !status.sourceReports) {
        return std::nullopt;
    }
    const auto& reports = *status.sourceReports;
    const auto community = std::find_if(reports.begin(), reports.end(), [](const SourceReport& r) {
        return r.channel == UpdateChannel::community;
    });
    if (community == reports.end()) {
        return std::nullopt;
    }
    const auto* reported = std::get_if<SourceReport::Outcome::Version>(&community->outcome.value);
    if (!reported) {
        return std::nullopt;
    }
    if (VersionJump::rawVersionIsCurrent(status.app.shortVersion, reported->version)) {
        return tr("Updates itself, up to date");
    }
    return tr("Updates itself; other Macs report ") + reported->version;
}

}  // namespace quellmark::InspectorModel
