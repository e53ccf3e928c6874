#include "QuellmarkCore/models/VersionNaming.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"

namespace quellmark {

namespace {

bool same(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}

}  // namespace

bool VersionNaming::names(std::string_view version, std::optional<std::string_view> bundleID,
                          std::string_view shortVersion, std::string_view build, bool buildAlone) {
    const bool readByLabel = bundleID && SupportedAppCatalog::isReadByBuildLabel(*bundleID, build);
    const std::string published =
        bundleID ? SupportedAppCatalog::comparablePublishedVersion(*bundleID, version)
                 : std::string(version);
    if (same(published, shortVersion)) {
        return true;
    }
    if (build.empty()) {
        return false;
    }
    if (buildAlone && !readByLabel && same(version, build)) {
        return true;
    }
    if (const auto numbers = AppVersion::installedBuildNumbers(version, shortVersion, build);
        numbers && same(numbers->released, numbers->installed)) {
        return true;
    }
    const auto split = AppVersion::splitMarketingAndBuild(version);
    if (split.build && same(split.marketing, shortVersion)) {
        return same(*split.build, build);
    }
    return false;
}

}  // namespace quellmark
