#include "QuellmarkCore/scanning/resolver/SameReleaseNotes.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

bool SameReleaseNotes::isSameRelease(std::string_view version,
                                     const std::optional<std::string>& build,
                                     std::string_view asVersion,
                                     const std::optional<std::string>& asBuild) {
    if (!AppVersion::isComparable(version) || !AppVersion::isComparable(asVersion) ||
        AppVersion::compare(version, asVersion) != ComparisonResult::same) {
        return false;
    }
    if (build && !build->empty() && asBuild && !asBuild->empty()) {
        return *build == *asBuild;
    }
    return true;
}

std::optional<std::string> SameReleaseNotes::lent(const AvailableUpdate& offer,
                                                  const std::vector<Answer>& answers) {
    if (offer.channel != UpdateChannel::homebrew ||
        (offer.release.releaseNotesText && !offer.release.releaseNotesText->empty())) {
        return std::nullopt;
    }
    for (const auto& [channel, release] : answers) {
        if (channel == UpdateChannel::homebrew || channel == UpdateChannel::community ||
            release.versionIsTheInstallers.value_or(false) ||
            release.versionIsBuildNumber.value_or(false) || !release.releaseNotesText) {
            continue;
        }
        std::string notes = unicode::trimWhitespaceAndNewlines(*release.releaseNotesText);
        if (notes.empty()) {
            continue;
        }
        if (isSameRelease(offer.release.latestVersion, offer.release.buildVersion,
                          release.latestVersion, release.buildVersion)) {
            return notes;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
