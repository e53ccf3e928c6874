#include "QuellmarkCore/models/SparkleBuildOrder.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

bool SparkleBuildOrder::isBehind(std::string_view a, std::string_view b) {
    return AppVersion::isBuildBehind(a, b);
}

bool SparkleBuildOrder::isBehind(const Facts& release, std::string_view installedBuild) {
    if (!release.buildIsSparkleVersion || !release.buildVersion) {
        return false;
    }
    return isBehind(*release.buildVersion, installedBuild);
}

bool SparkleBuildOrder::isNewer(const Facts& a, const Facts& than) {
    if (a.buildIsSparkleVersion && than.buildIsSparkleVersion && a.buildVersion &&
        than.buildVersion) {
        if (isBehind(*a.buildVersion, *than.buildVersion)) {
            return false;
        }
        if (isBehind(*than.buildVersion, *a.buildVersion)) {
            return true;
        }
    }
    return AppVersion::releaseIsNewer(a.latestVersion, a.buildVersion, than.latestVersion,
                                      than.buildVersion.value_or(std::string_view{}));
}

}  // namespace quellmark
