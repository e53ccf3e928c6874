#include "QuellmarkCore/models/VersionVerdicts.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/DemoEdition.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/models/PlaceholderVersion.hpp"
#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/models/SparkleBuildOrder.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace quellmark {
namespace {

bool isNewer(std::string_view a, std::string_view than) {
    return AppVersion::isNewer(a, than);
}
bool isEqual(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}
bool isBlank(std::string_view text) {
    return unicode::trimWhitespace(text).empty();
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

/// Every piece of a "."-split text (empty pieces kept) as a 64-bit number; none when one is not.
std::optional<std::vector<std::int64_t>> plainNumbers(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view piece = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.empty() ||
            !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (error != std::errc() || end != piece.data() + piece.size()) {
            return std::nullopt;
        }
        numbers.push_back(value);
        if (dot == std::string_view::npos) {
            return numbers;
        }
        start = dot + 1;
    }
}

/// At least `minimum` characters, every one a number character.
bool allNumberCharacters(std::string_view text, std::size_t minimum) {
    const auto points = unicode::codePoints(text);
    return unicode::characterCount(text) >= minimum && !points.empty() &&
           std::all_of(points.begin(), points.end(), unicode::isNumberCharacter);
}

std::string withoutInsiderSuffix(std::string_view text) {
    constexpr std::string_view suffix = "-insider";
    const std::string lower = unicode::lowercased(text);
    if (lower.size() < suffix.size() ||
        lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::string(text);
    }
    const std::size_t count = unicode::characterCount(text);
    return count <= suffix.size() ? std::string()
                                  : unicode::prefixCharacters(text, count - suffix.size());
}

std::optional<std::string> downloadFileName(const RemoteRelease& release) {
    if (!release.downloadURL) {
        return std::nullopt;
    }
    return release.downloadURL->lastPathComponent();
}

}  // namespace

bool VersionVerdicts::sameCask(const std::optional<std::string>& appToken,
                               const std::optional<std::string>& releaseCask) {
    if (!appToken || !releaseCask) {
        return false;
    }
    const std::string token = unicode::lowercased(*appToken);
    const std::string cask = unicode::lowercased(*releaseCask);
    return token == cask || token == "homebrew/cask/" + cask;
}

std::string VersionVerdicts::installedVersion(const InstalledApp& app, const RemoteRelease& release,
                                              UpdateChannel channel) {
    if (SupportedAppCatalog::reportsPlaceholderVersion(app.bundleID, app.shortVersion)) {
        return {};
    }
    if (app.versionReadFromBuild &&
        VersionJump::isImplausible(app.shortVersion, release.latestVersion)) {
        return {};
    }
    std::string installed =
        channel == UpdateChannel::community
            ? app.shortVersion
            : SupportedAppCatalog::comparableInstalledVersion(app.bundleID, app.shortVersion);
    if (DemoEdition::namesDemo(installed) && !DemoEdition::namesDemo(release.latestVersion) &&
        DemoEdition::isDemo(release, channel)) {
        return DemoEdition::withoutEdition(installed);
    }
    return installed;
}

std::optional<DateStamp::Counterpart> VersionVerdicts::dateStampReading(
    const RemoteRelease& release, const InstalledApp& app, UpdateChannel channel) {
    if (!release.homebrewCaskToken) {
        return std::nullopt;
    }
    const std::optional<std::string_view> recorded =
        sameCask(app.homebrewToken, release.homebrewCaskToken) ? view(app.homebrewVersion)
                                                               : std::nullopt;
    return DateStamp::counterpart(release.latestVersion, installedVersion(app, release, channel),
                                  app.buildVersion, recorded);
}

std::optional<std::string> VersionVerdicts::partNumberLine(const RemoteRelease& release,
                                                           const InstalledApp& app,
                                                           std::string_view installedShort) {
    if (!app.partNumber) {
        return std::nullopt;
    }
    const auto part = plainNumbers(*app.partNumber);
    const auto published = plainNumbers(release.latestVersion);
    if (!part || !published || part->size() < 2 || part->size() != published->size() ||
        part->front() != published->front()) {
        return std::nullopt;
    }
    const auto major = AppVersion::majorComponent(installedShort);
    if (major && *major == part->front()) {
        return std::nullopt;  // the short version already speaks the release's line
    }
    return *app.partNumber;
}

InstalledReading VersionVerdicts::installedReading(const RemoteRelease& release,
                                                   const InstalledApp& app, UpdateChannel channel) {
    using R = InstalledReading;
    if (release.versionIsBuildNumber.value_or(false)) {
        return {R::BundleBuild{}};
    }
    const std::string installed = installedVersion(app, release, channel);
    if (auto part = partNumberLine(release, app, installed)) {
        return {R::PartNumber{std::move(*part)}};
    }
    if (auto counterpart = dateStampReading(release, app, channel)) {
        return {R::DateStampReading{std::move(*counterpart)}};
    }
    if (AppVersion::isComparable(installed) && AppVersion::isComparable(app.buildVersion) &&
        AppVersion::addsATrailingBuild(app.buildVersion, installed) &&
        AppVersion::addsATrailingBuild(release.latestVersion, installed)) {
        return {R::TruncatedBuild{}};
    }
    if (!release.buildVersion || isBlank(*release.buildVersion)) {
        if (auto numbers = AppVersion::installedBuildNumbers(release.latestVersion, installed,
                                                             app.buildVersion)) {
            return {R::TrailingBuildNumber{std::move(numbers->released),
                                           std::move(numbers->installed)}};
        }
    }
    const auto fileName = downloadFileName(release);
    if (auto answer = VersionJump::buildAnswering(release.latestVersion, installed,
                                                  app.buildVersion, view(fileName))) {
        return {R::BareNumber{std::move(*answer)}};
    }
    if (auto line = VersionJump::buildLineAnswering(
            release.latestVersion,
            SupportedAppCatalog::comparableInstalledVersion(app.bundleID, app.shortVersion),
            app.buildVersion)) {
        return {R::BuildLine{std::move(*line)}};
    }
    if (AppVersion::isComparable(installed)) {
        return {R::Marketing{}};
    }
    if (release.buildVersion && AppVersion::isComparable(app.build(*release.buildVersion))) {
        return {R::Builds{*release.buildVersion}};
    }
    return {R::Unreadable{}};
}

VersionVerdicts::Verdict VersionVerdicts::versionVerdict(const RemoteRelease& release,
                                                         const InstalledApp& app,
                                                         UpdateChannel channel) {
    if (release.replacesInstalledBuild.value_or(false) &&
        versionIsNotBehind(release.latestVersion, app.shortVersion)) {
        return {true, false};
    }
    if (PlaceholderVersion::statesNoRelease(app)) {
        return placeholderVerdict(release, app);
    }
    const std::string installed = installedVersion(app, release, channel);
    const std::string installedBuild = app.build(view(release.buildVersion));
    const InstalledReading reading = installedReading(release, app, channel);
    const std::string& latest = release.latestVersion;

    bool newer = false;
    bool unknownBaseline = false;
    std::visit(
        [&](const auto& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, InstalledReading::PartNumber> ||
                          std::is_same_v<T, InstalledReading::BareNumber>) {
                newer = isNewer(latest, r.number);
            } else if constexpr (std::is_same_v<T, InstalledReading::BuildLine>) {
                newer = isNewer(latest, r.build);
            } else if constexpr (std::is_same_v<T, InstalledReading::DateStampReading>) {
                if (const auto* date = std::get_if<DateStamp::Date>(&r.counterpart)) {
                    newer = DateStamp::compare(latest, date->text) == ComparisonResult::descending;
                }
            } else if constexpr (std::is_same_v<T, InstalledReading::TrailingBuildNumber>) {
                newer = isNewer(r.released, r.installed);
            } else if constexpr (std::is_same_v<T, InstalledReading::Builds>) {
                newer = isNewer(r.release, installedBuild);
            } else if constexpr (std::is_same_v<T, InstalledReading::BundleBuild>) {
                newer = !app.buildVersion.empty() && AppVersion::isComparable(app.buildVersion) &&
                        isNewer(latest, app.buildVersion);
            } else if constexpr (std::is_same_v<T, InstalledReading::TruncatedBuild>) {
                newer = isNewer(latest, app.buildVersion);
            } else if constexpr (std::is_same_v<T, InstalledReading::Marketing>) {
                newer = AppVersion::releaseIsNewer(
                    SupportedAppCatalog::comparablePublishedVersion(app.bundleID, latest),
                    view(release.buildVersion), installed, installedBuild);
            } else {
                newer = !release.isSelfUpdating;
                unknownBaseline = true;
            }
        },
        reading.value);

    if (release.buildIsSparkleVersion.value_or(false) && release.buildVersion) {
        newer = newer && !SparkleBuildOrder::isBehind(*release.buildVersion, installedBuild);
    }
    newer = newer && !namesInstalledBuild(latest, app.shortVersion, app.buildVersion);
    if (release.buildVersion && !isBlank(*release.buildVersion)) {
        return {newer, unknownBaseline};
    }
    newer = newer && !AppVersion::isPackagingRevision(latest, installed, app.buildVersion);
    return {newer, unknownBaseline};
}

VersionVerdicts::Verdict VersionVerdicts::placeholderVerdict(const RemoteRelease& release,
                                                             const InstalledApp& app) {
    const auto recorded = PlaceholderVersion::homebrewRecord(app);
    if (!recorded || !sameCask(app.homebrewToken, release.homebrewCaskToken) ||
        !AppVersion::isComparable(release.latestVersion)) {
        return {false, true};
    }
    std::string releaseText = release.latestVersion;
    if (release.buildVersion) {
        const std::string build = unicode::trimWhitespace(*release.buildVersion);
        if (!build.empty()) {
            releaseText += "," + build;
        }
    }
    return {AppVersion::compareCaskVersions(releaseText, *recorded) == ComparisonResult::descending,
            false};
}

bool VersionVerdicts::versionIsNotBehind(std::string_view version, std::string_view installed) {
    const std::string v = withoutInsiderSuffix(version);
    const std::string i = withoutInsiderSuffix(installed);
    if (!AppVersion::isComparable(v) || !AppVersion::isComparable(i)) {
        return false;
    }
    return AppVersion::compare(v, i) != ComparisonResult::ascending;
}

bool VersionVerdicts::namesInstalledBuild(std::string_view version, std::string_view shortVersion,
                                          std::string_view build) {
    if (build.empty() || !AppVersion::isComparable(build)) {
        return false;
    }
    if (isEqual(version, build)) {
        return true;
    }
    for (const char separator : {'-', '.'}) {
        const std::size_t at = version.rfind(separator);
        if (at == std::string_view::npos) {
            continue;
        }
        const std::string_view head = version.substr(0, at);
        const std::string_view tail = version.substr(at + 1);
        if (separator == '.' && !allNumberCharacters(tail, 2)) {
            continue;
        }
        if (!head.empty() && !tail.empty() && AppVersion::isComparable(shortVersion) &&
            isEqual(head, shortVersion) && isEqual(tail, build)) {
            return true;
        }
    }
    return false;
}

bool VersionVerdicts::thisMacsStoreConfirmsInstalledBuild(const RemoteRelease& release,
                                                          const InstalledApp& app) {
    if (release.storeOffer != StoreOfferVerdict::notOfferedHere ||
        release.storePageNamesNoMac.value_or(false)) {
        return false;
    }
    if (!allNumberCharacters(app.buildVersion, 1) || !AppVersion::isComparable(app.shortVersion)) {
        return false;
    }
    const std::string_view version = release.latestVersion;
    const std::size_t dot = version.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string_view head = version.substr(0, dot);
    const std::string_view tail = version.substr(dot + 1);
    return !head.empty() && allNumberCharacters(tail, 1) && isEqual(head, app.shortVersion) &&
           isEqual(tail, app.buildVersion);
}

bool VersionVerdicts::storeReleaseIsNewer(const RemoteRelease& release, const InstalledApp& app) {
    if (!AppVersion::isComparable(app.shortVersion) ||
        !isNewer(release.latestVersion, app.shortVersion)) {
        return false;
    }
    if (namesInstalledBuild(release.latestVersion, app.shortVersion, app.buildVersion) ||
        thisMacsStoreConfirmsInstalledBuild(release, app)) {
        return false;
    }
    if (release.storeReleaseID && app.storeReleaseID) {
        return *release.storeReleaseID != *app.storeReleaseID;
    }
    return true;
}

bool VersionVerdicts::stillOffers(const AvailableUpdate& update, const InstalledApp& app) {
    RemoteRelease release = update.release;
    release.replacesInstalledBuild.reset();
    if (update.channel == UpdateChannel::appStore) {
        return storeReleaseIsNewer(release, app);
    }
    return versionVerdict(release, app, update.channel).newer;
}

}  // namespace quellmark
