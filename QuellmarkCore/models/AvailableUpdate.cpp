#include "QuellmarkCore/models/AvailableUpdate.hpp"

#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/models/DateStamp.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <fmt/format.h>

#include <variant>

namespace quellmark {

void to_json(nlohmann::json& j, const AvailableUpdate& update) {
    j = nlohmann::json::object();
    j["app"] = update.app;
    j["channel"] = update.channel;
    j["release"] = update.release;
    j["selfUpdatingHint"] = update.selfUpdatingHint;
    j["unknownBaseline"] = update.unknownBaseline;
    j["unverifiable"] = update.unverifiable;
    json::setOptional(j, "homebrewCask", update.homebrewCask);
    json::setOptional(j, "refusal", update.refusal);
    j["installedCopyDoesNotRunHere"] = update.installedCopyDoesNotRunHere;
    json::setOptional(j, "notesFromSameRelease", update.notesFromSameRelease);
}

void from_json(const nlohmann::json& j, AvailableUpdate& update) {
    AvailableUpdate decoded(json::required<InstalledApp>(j, "app"),
                            json::required<UpdateChannel>(j, "channel"),
                            json::required<RemoteRelease>(j, "release"));
    decoded.selfUpdatingHint = json::optionalStrict<bool>(j, "selfUpdatingHint").value_or(false);
    decoded.unknownBaseline = json::optionalStrict<bool>(j, "unknownBaseline").value_or(false);
    decoded.unverifiable = json::optionalStrict<bool>(j, "unverifiable").value_or(false);
    decoded.homebrewCask = json::optionalStrict<HomebrewCaskVerdict>(j, "homebrewCask");
    decoded.refusal = json::optionalStrict<RefusedRelease>(j, "refusal");
    decoded.installedCopyDoesNotRunHere =
        json::optionalStrict<bool>(j, "installedCopyDoesNotRunHere").value_or(false);
    decoded.notesFromSameRelease = json::optional<std::string>(j, "notesFromSameRelease");
    update = std::move(decoded);
}

}  // namespace quellmark

// --- Derived members ---

namespace quellmark {
namespace {

// Spaces and tabs trimmed; line breaks kept.
std::string trimmed(std::string_view text) {
    return unicode::trimWhitespace(text);
}

std::optional<std::string> stated(std::string_view text) {
    std::string t = trimmed(text);
    return t.empty() ? std::nullopt : std::optional(std::move(t));
}

std::string installedVersionOf(const AvailableUpdate& u) {
    return VersionVerdicts::installedVersion(u.app, u.release, u.channel);
}

std::optional<std::string_view> downloadFileName(const AvailableUpdate& u, std::string& storage) {
    if (!u.release.downloadURL) {
        return std::nullopt;
    }
    storage = u.release.downloadURL->lastPathComponent();
    return std::string_view(storage);
}

std::optional<std::string> buildLineAnswer(const AvailableUpdate& u) {
    return VersionJump::buildLineAnswering(
        u.release.latestVersion,
        SupportedAppCatalog::comparableInstalledVersion(u.app.bundleID, u.app.shortVersion),
        u.app.buildVersion);
}

std::optional<std::string> bareNumberAnswer(const AvailableUpdate& u) {
    std::string storage;
    const auto download = downloadFileName(u, storage);
    return VersionJump::buildAnswering(u.release.latestVersion, installedVersionOf(u),
                                       u.app.buildVersion, download);
}

std::optional<DateStamp::Counterpart> dateReading(const AvailableUpdate& u) {
    return VersionVerdicts::dateStampReading(u.release, u.app, u.channel);
}

std::optional<AvailableUpdate::MajorNumbers> buildLineMajors(const AvailableUpdate& u) {
    const std::string b = trimmed(u.app.buildVersion);
    const std::string s = trimmed(u.app.shortVersion);
    if (!AppVersion::isComparable(b) || !AppVersion::isComparable(s)) {
        return std::nullopt;
    }
    if (AppVersion::compare(b, s) != ComparisonResult::same &&
        !AppVersion::addsATrailingBuild(b, s)) {
        return std::nullopt;
    }
    if (VersionJump::isImplausible(b, u.release.latestVersion)) {
        return std::nullopt;
    }
    const auto installed = AppVersion::majorComponent(b);
    const auto offered = AppVersion::majorComponent(u.release.latestVersion);
    if (!installed || !offered) {
        return std::nullopt;
    }
    return AvailableUpdate::MajorNumbers{*installed, *offered};
}

// Same case; a date reading also needs the same `ofBuild`, or both nothing.
bool sameKind(const InstalledReading& a, const InstalledReading& b) {
    if (a.value.index() != b.value.index()) {
        return false;
    }
    const auto* da = std::get_if<InstalledReading::DateStampReading>(&a.value);
    const auto* db = std::get_if<InstalledReading::DateStampReading>(&b.value);
    if (!da || !db) {
        return true;
    }
    const auto* dateA = std::get_if<DateStamp::Date>(&da->counterpart);
    const auto* dateB = std::get_if<DateStamp::Date>(&db->counterpart);
    if (!dateA || !dateB) {
        return !dateA && !dateB;
    }
    return dateA->ofBuild == dateB->ofBuild;
}

}  // namespace

bool AvailableUpdate::hasDownload() const {
    return release.downloadURL.has_value();
}

// A community-reported release names no download we could vouch for: never installed, even
// when it carries an address.
bool AvailableUpdate::canInstall() const {
    return channel != UpdateChannel::community && hasDownload() && !unverifiable && !refusal;
}

std::optional<StoreOfferVerdict> AvailableUpdate::storeOffer() const {
    return release.storeOffer;
}

bool AvailableUpdate::countsAsWaiting() const {
    if (channel == UpdateChannel::community) {
        return false;
    }
    return !release.storeOffer || *release.storeOffer == StoreOfferVerdict::offeredHere;
}

bool AvailableUpdate::isWaiting(const std::set<std::string, std::less<>>& settled) const {
    return !settled.contains(app.id) && countsAsWaiting();
}

std::optional<RefusedRelease> AvailableUpdate::rememberedRefusal(
    const std::optional<RefusedRelease>& stored, Date now) const {
    if (!stored) {
        return std::nullopt;
    }
    if (!stored->applies(release.latestVersion, SystemRequirement::runningOS(), now)) {
        return std::nullopt;
    }
    if (installedCopyDoesNotRunHere && protectsAWorkingCopy(stored->refusal)) {
        return std::nullopt;
    }
    // Every install4j application's identifier looks alike; a verdict that did not compare
    // their application numbers may have mistaken the same app for another.
    if (stored->refusal == ReleaseRefusal::differentApp &&
        stored->install4jApplicationJudged != true && Payload::install4jApplication(app.bundleID)) {
        return std::nullopt;
    }
    return stored;
}

bool AvailableUpdate::isHeldBackForThisMac() const {
    return refusal && (refusal->refusal == ReleaseRefusal::needsNewerMacOS ||
                       holdsBackForAppleSilicon(refusal->refusal,
                                                PayloadArchitecture::runningNative()));
}

bool AvailableUpdate::isHeldForReview() const {
    return VersionJump::isImplausible(*this);
}

bool VersionJump::isImplausible(const AvailableUpdate& u) {
    if (u.release.versionIsBuildNumber.value_or(false) || buildLineAnswer(u) ||
        bareNumberAnswer(u) || dateReading(u)) {
        return false;
    }
    return isImplausible(installedVersionOf(u), u.release.latestVersion);
}

std::optional<AvailableUpdate::MajorNumbers> AvailableUpdate::majorNumbers() const {
    if (release.versionIsBuildNumber.value_or(false) || buildLineAnswer(*this)) {
        return buildLineMajors(*this);
    }
    if (SupportedAppCatalog::isReadByBuildLabel(app.bundleID, app.buildVersion) ||
        bareNumberAnswer(*this) || dateReading(*this)) {
        return std::nullopt;
    }
    const auto installed = AppVersion::majorComponent(installedVersionOf(*this));
    const auto offered = AppVersion::majorComponent(release.latestVersion);
    if (!installed || !offered) {
        return std::nullopt;
    }
    return MajorNumbers{*installed, *offered};
}

bool AvailableUpdate::isMajorUpgrade() const {
    const auto majors = majorNumbers();
    return majors && majors->installed < majors->offered;
}

bool AvailableUpdate::versionIsTheAppsBuildLine() const {
    return buildLineAnswer(*this).has_value();
}

bool AvailableUpdate::versionIsTheAppsBuildDate() const {
    const auto reading = dateReading(*this);
    const auto* date = reading ? std::get_if<DateStamp::Date>(&*reading) : nullptr;
    return date && date->ofBuild;
}

std::optional<std::string> AvailableUpdate::comparedInstalledVersion() const {
    const InstalledReading reading = VersionVerdicts::installedReading(release, app, channel);
    return std::visit(
        Overloaded{
            [](const InstalledReading::PartNumber& r) { return stated(r.number); },
            [](const InstalledReading::BareNumber& r) { return stated(r.number); },
            [](const InstalledReading::BuildLine& r) { return stated(r.build); },
            [](const InstalledReading::DateStampReading& r) -> std::optional<std::string> {
                const auto* date = std::get_if<DateStamp::Date>(&r.counterpart);
                return date ? stated(date->text) : std::nullopt;
            },
            [&](const InstalledReading::TrailingBuildNumber& r) -> std::optional<std::string> {
                const std::string published = trimmed(release.latestVersion);
                const auto lastDot = published.rfind('.');
                if (lastDot == std::string::npos) {
                    return std::nullopt;  // one piece: nothing to replace
                }
                return published.substr(0, lastDot) + "." + r.installed;
            },
            [](const InstalledReading::Builds&) -> std::optional<std::string> {
                return std::nullopt;
            },
            [&](const InstalledReading::BundleBuild&) -> std::optional<std::string> {
                return release.shownVersion() == release.latestVersion ? stated(app.buildVersion)
                                                                       : std::nullopt;
            },
            [&](const InstalledReading::TruncatedBuild&) { return stated(app.buildVersion); },
            [](const InstalledReading::Marketing&) -> std::optional<std::string> {
                return std::nullopt;
            },
            [](const InstalledReading::Unreadable&) -> std::optional<std::string> {
                return std::nullopt;
            },
        },
        reading.value);
}

std::optional<BuildOnlyUpdate::Builds> AvailableUpdate::distinguishingBuilds() const {
    if (release.shownVersion() != release.latestVersion) {
        return BuildOnlyUpdate::builds(*this);
    }
    const std::string offered = trimmed(release.buildVersion.value_or(""));
    const std::string installed = trimmed(
        app.build(release.buildVersion ? std::optional<std::string_view>(*release.buildVersion)
                                       : std::nullopt));
    if (AppVersion::isComparable(app.shortVersion) &&
        AppVersion::compare(app.shortVersion, release.latestVersion) == ComparisonResult::same &&
        !installed.empty() && !offered.empty() && installed != offered) {
        return BuildOnlyUpdate::Builds{installed, offered};
    }
    return std::nullopt;
}

AvailableUpdate::Transition AvailableUpdate::transition(bool spoken) const {
    if (auto compared = comparedInstalledVersion()) {
        std::string to = release.latestVersion;
        if (release.versionIsBuildNumber.value_or(false)) {
            if (auto marketing = stated(release.marketingVersion.value_or(""))) {
                to = std::move(*marketing);
            }
        }
        return {std::move(*compared), std::move(to)};
    }
    if (const auto builds = distinguishingBuilds()) {
        if (spoken) {
            const std::string pattern = tr("{} build {}");
            return {fmt::format(fmt::runtime(pattern), app.shortVersion, builds->installed),
                    fmt::format(fmt::runtime(pattern), release.shownVersion(), builds->offered)};
        }
        return {app.shortVersion + " (" + builds->installed + ")",
                release.shownVersion() + " (" + builds->offered + ")"};
    }
    return {app.shortVersion, release.shownVersion()};
}

AvailableUpdate::Transition AvailableUpdate::versionTransition() const {
    return transition(false);
}

AvailableUpdate::Transition AvailableUpdate::spokenVersionTransition() const {
    return transition(true);
}

std::optional<AvailableUpdate::Transition> AvailableUpdate::shownHistoryVersions(
    std::string_view landed, std::optional<std::string_view> landedBuild) const {
    auto from = comparedInstalledVersion();
    if (!from) {
        return std::nullopt;
    }
    const std::string l = trimmed(landed);
    const std::string lb = trimmed(landedBuild.value_or(""));
    if (l.empty() || lb.empty()) {
        return std::nullopt;
    }
    const AvailableUpdate landedUpdate(app.landed(l, lb), channel, release);
    if (!sameKind(
            VersionVerdicts::installedReading(landedUpdate.release, landedUpdate.app, channel),
            VersionVerdicts::installedReading(release, app, channel))) {
        return std::nullopt;
    }
    auto to = landedUpdate.comparedInstalledVersion();
    if (!to) {
        return std::nullopt;
    }
    return Transition{std::move(*from), std::move(*to)};
}

std::optional<BuildOnlyUpdate::Builds> BuildOnlyUpdate::builds(const AvailableUpdate& u) {
    const std::string installed = installedVersionOf(u);
    const RemoteRelease& release = u.release;
    if (release.versionIsBuildNumber.value_or(false)) {
        return builds(installed, u.app.buildVersion,
                      release.marketingVersion
                          ? std::optional<std::string_view>(*release.marketingVersion)
                          : std::nullopt,
                      release.latestVersion);
    }
    if (trimmed(release.buildVersion.value_or("")).empty()) {
        if (const auto numbers = AppVersion::installedBuildNumbers(release.latestVersion, installed,
                                                                   u.app.buildVersion)) {
            if (AppVersion::compare(numbers->installed, numbers->released) ==
                ComparisonResult::same) {
                return std::nullopt;
            }
            return Builds{numbers->installed, numbers->released};
        }
    }
    const std::optional<std::string_view> offeredBuild =
        release.buildVersion ? std::optional<std::string_view>(*release.buildVersion)
                             : std::nullopt;
    return builds(installed, u.app.build(offeredBuild), release.latestVersion, offeredBuild);
}

}  // namespace quellmark
