#include "QuellmarkCore/models/BuildOnlyUpdate.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/versions/VersionText.hpp"

namespace quellmark {

namespace vt = versiontext;

namespace {

/// The build given apart when it is not blank, else the one in parentheses, else none.
std::optional<std::string> chosenBuild(std::optional<std::string_view> given,
                                       const std::optional<std::string>& splitOff) {
    if (given) {
        const vt::Utf8Text utf8(*given);
        const auto trimmed = vt::trimWhitespace(utf8.view());
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    if (splitOff) {
        const auto trimmed = vt::trimWhitespace(*splitOff);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<BuildOnlyUpdate::Builds> BuildOnlyUpdate::builds(
    std::string_view installedVersion, std::string_view installedBuild,
    std::optional<std::string_view> offeredVersion, std::optional<std::string_view> offeredBuild) {
    if (!offeredVersion) {
        return std::nullopt;
    }
    const auto offered = AppVersion::splitMarketingAndBuild(*offeredVersion);
    const auto installed = AppVersion::splitMarketingAndBuild(installedVersion);
    if (!AppVersion::isComparable(offered.marketing) ||
        !AppVersion::isComparable(installed.marketing) ||
        AppVersion::compare(offered.marketing, installed.marketing) != ComparisonResult::same) {
        return std::nullopt;
    }
    auto offeredBuildToUse = chosenBuild(offeredBuild, offered.build);
    auto installedBuildToUse = chosenBuild(installedBuild, installed.build);
    if (!offeredBuildToUse || !installedBuildToUse) {
        return std::nullopt;
    }
    if (!AppVersion::isComparable(*installedBuildToUse) ||
        !AppVersion::isComparable(*offeredBuildToUse) ||
        AppVersion::compare(*installedBuildToUse, *offeredBuildToUse) == ComparisonResult::same) {
        return std::nullopt;
    }
    return Builds{std::move(*installedBuildToUse), std::move(*offeredBuildToUse)};
}

}  // namespace quellmark
