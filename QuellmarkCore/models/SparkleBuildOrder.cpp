#include "QuellmarkCore/models/SparkleBuildOrder.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/versions/VersionText.hpp"

namespace quellmark {

namespace vt = versiontext;

bool SparkleBuildOrder::isBehind(std::string_view a, std::string_view b) {
    const vt::Utf8Text ua(a);
    const vt::Utf8Text ub(b);
    const auto ta = vt::trimWhitespaceAndNewlines(ua.view());
    const auto tb = vt::trimWhitespaceAndNewlines(ub.view());
    if (ta.empty() || tb.empty() || !AppVersion::sharesBuildShape(ta, tb)) {
        return false;
    }
    return AppVersion::compare(ta, tb) == ComparisonResult::ascending;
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
