#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"

#include "QuellmarkCore/platform/PropertyList.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

std::string textOf(const plist::Dictionary& info, const char* key) {
    const auto it = info.find(key);
    if (it == info.end()) {
        return {};
    }
    const auto* text = it->second.as<std::string>();
    return text != nullptr ? *text : std::string();
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<BundleVersionSnapshot> BundleVersionSnapshot::read(
    const std::filesystem::path& bundle) {
    const auto info = plist::readDictionary(bundle / "Contents/Info.plist");
    if (!info) {
        return std::nullopt;
    }
    return BundleVersionSnapshot{textOf(*info, "CFBundleShortVersionString"),
                                 textOf(*info, "CFBundleVersion")};
}

void to_json(nlohmann::json& j, const BundleVersionSnapshot& snapshot) {
    j = nlohmann::json{{"marketing", snapshot.marketing}, {"build", snapshot.build}};
}

void from_json(const nlohmann::json& j, BundleVersionSnapshot& snapshot) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The version snapshot is not an object.");
    }
    snapshot = BundleVersionSnapshot{json::required<std::string>(j, "marketing"),
                                     json::required<std::string>(j, "build")};
}

std::string PayloadVersionPolicy::olderBuild(std::string_view incoming,
                                             std::string_view installed) {
    return tr("the download contains an older build (") + std::string(incoming) +
           tr(") than installed (") + std::string(installed) + ")";
}

std::string PayloadVersionPolicy::olderVersion(std::string_view incoming,
                                               std::string_view installed) {
    return tr("the download contains an older version (") + std::string(incoming) +
           tr(") than installed (") + std::string(installed) + ")";
}

std::optional<std::string> PayloadVersionPolicy::refusal(const BundleVersionSnapshot& incoming,
                                                         const BundleVersionSnapshot& installed,
                                                         bool sparkleBuild) {
    if (sparkleBuild && AppVersion::isBuildBehind(incoming.build, installed.build)) {
        return olderBuild(incoming.build, installed.build);
    }
    const auto in = AppVersion::splitMarketingAndBuild(incoming.marketing);
    const auto have = AppVersion::splitMarketingAndBuild(installed.marketing);
    if (AppVersion::isComparable(in.marketing) && AppVersion::isComparable(have.marketing)) {
        const auto order = AppVersion::compare(have.marketing, installed.build, in.marketing,
                                               incoming.build);
        if (order == ComparisonResult::ascending) {
            return std::nullopt;
        }
        if (order == ComparisonResult::descending) {
            return olderVersion(incoming.marketing, installed.marketing);
        }
    } else if (in.marketing != have.marketing) {
        // Texts we cannot order say nothing about going backwards.
        return std::nullopt;
    }
    if (AppVersion::isComparable(incoming.build) && AppVersion::isComparable(installed.build)) {
        const auto order = AppVersion::compare(installed.build, incoming.build);
        if (order == ComparisonResult::ascending) {
            return std::nullopt;
        }
        if (order == ComparisonResult::descending) {
            return olderBuild(incoming.build, installed.build);
        }
    }
    if (in.build && have.build && AppVersion::isComparable(*in.build) &&
        AppVersion::isComparable(*have.build) &&
        AppVersion::compare(*have.build, *in.build) == ComparisonResult::descending) {
        return olderBuild(*in.build, *have.build);
    }
    return std::nullopt;
}

std::string PayloadVersionPolicy::leadingNumbers(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    while (begin < end && isAsciiLetter(text[begin])) {
        ++begin;
    }
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    // Any byte outside ASCII (a part of a wider character) ends the run, as any other character.
    std::size_t stop = begin;
    while (stop < end && ((text[stop] >= '0' && text[stop] <= '9') || text[stop] == '.')) {
        ++stop;
    }
    std::string_view run = text.substr(begin, stop - begin);
    while (!run.empty() && run.front() == '.') {
        run.remove_prefix(1);
    }
    while (!run.empty() && run.back() == '.') {
        run.remove_suffix(1);
    }
    return std::string(run);
}

bool PayloadVersionPolicy::namesTheInstalledBuild(const BundleVersionSnapshot& incoming,
                                                  const BundleVersionSnapshot& installed,
                                                  std::string_view offered) {
    if (incoming.marketing.empty() || incoming.build.empty() ||
        incoming.marketing != installed.marketing || incoming.build != installed.build) {
        return false;
    }
    const auto a = leadingNumbers(offered);
    const auto b = leadingNumbers(incoming.marketing);
    if (a.empty() || b.empty()) {
        return false;
    }
    return AppVersion::compare(a, b) == ComparisonResult::descending;
}

}  // namespace quellmark
