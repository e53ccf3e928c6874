#include "QuellmarkCore/privileged/BundleVersionSnapshot.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

void to_json(nlohmann::json& j, const BundleVersionSnapshot& snapshot) {
    j = nlohmann::json{{"marketing", snapshot.marketing}, {"build", snapshot.build}};
}

void from_json(const nlohmann::json& j, BundleVersionSnapshot& snapshot) {
    snapshot.marketing = json::required<std::string>(j, "marketing");
    snapshot.build = json::required<std::string>(j, "build");
}

namespace {

// Older when both texts can be ordered and the incoming one sorts first.
std::optional<ComparisonResult> orderOf(const std::string& incoming, const std::string& installed) {
    if (!AppVersion::isComparable(incoming) || !AppVersion::isComparable(installed)) {
        return std::nullopt;
    }
    return AppVersion::compare(incoming, installed);
}

}  // namespace

std::optional<std::string> PayloadVersionPolicy::refusal(const BundleVersionSnapshot& incoming,
                                                         const BundleVersionSnapshot& installed) {
    const auto marketing = orderOf(incoming.marketing, installed.marketing);
    if (!marketing) {
        return std::nullopt;
    }
    if (*marketing == ComparisonResult::ascending) {
        return tr("the download contains an older version (") + incoming.marketing +
               tr(") than installed (") + installed.marketing + ")";
    }
    if (*marketing == ComparisonResult::descending) {
        return std::nullopt;
    }
    if (orderOf(incoming.build, installed.build) == ComparisonResult::ascending) {
        return tr("the download contains an older build (") + incoming.build +
               tr(") than installed (") + installed.build + ")";
    }
    return std::nullopt;
}

}  // namespace quellmark
