#include "QuellmarkCore/models/PlaceholderVersion.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/versions/VersionText.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace vt = versiontext;

bool PlaceholderVersion::isAllZeros(std::string_view text) {
    const vt::Utf8Text utf8(text);
    const auto trimmed = vt::trimWhitespaceAndNewlines(utf8.view());
    for (auto part : vt::split(trimmed, '.')) {
        if (part.empty() || part.find_first_not_of('0') != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

bool PlaceholderVersion::statesNoRelease(std::string_view shortVersion,
                                         std::string_view buildVersion) {
    if (!isAllZeros(shortVersion)) {
        return false;
    }
    const vt::Utf8Text utf8(buildVersion);
    const auto build = vt::trimWhitespaceAndNewlines(utf8.view());
    return build.empty() || isAllZeros(build);
}

std::optional<std::string> PlaceholderVersion::homebrewRecord(
    std::optional<std::string_view> homebrewToken,
    std::optional<std::string_view> homebrewVersion) {
    if (!homebrewToken || !homebrewVersion) {
        return std::nullopt;
    }
    const vt::Utf8Text utf8(*homebrewVersion);
    const auto version = vt::trimWhitespaceAndNewlines(utf8.view());
    if (!AppVersion::isComparable(version)) {
        return std::nullopt;
    }
    // The part before the first comma (a cask build follows it); empty parts do not count.
    const auto parts = vt::splitDroppingEmpty(version, ',');
    const auto head = parts.empty() ? version : parts.front();
    if (isAllZeros(head)) {
        return std::nullopt;
    }
    return std::string(version);
}

std::string PlaceholderVersion::rowLine() {
    return tr("Not a version, so no release is offered");
}

std::string PlaceholderVersion::explainer(std::string_view appName, std::string_view version) {
    return vt::fillIn(tr("This copy of {0} reports {1} as its version, which names no release. "
                         "That is usual for a nightly or development build. Quellmark cannot "
                         "tell whether a published release is newer or older than it, so it "
                         "offers none."),
                      {appName, version});
}

}  // namespace quellmark
