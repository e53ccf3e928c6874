// Whether an available update is offered, and the holds, satisfied releases, declined Homebrew
// upgrades and dismissed versions behind that answer.

#include <fmt/format.h>

#include <array>
#include <set>

#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/models/BuildOnlyUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/preferences/FinderTagIgnore.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> trimmedBuild(std::optional<std::string_view> build) {
    if (!build) {
        return std::nullopt;
    }
    return nonEmpty(unicode::trimWhitespaceAndNewlines(*build));
}

bool sameVersion(std::string_view a, std::string_view b) {
    return AppVersion::compare(a, b) == ComparisonResult::same;
}

constexpr std::string_view kCaskPrefix = "homebrew/cask/";

}  // namespace

// --- Holds ---

bool UpdateHold::blocks(std::string_view version, Date now) const {
    if (snoozeUntil && *snoozeUntil > now) {
        return true;
    }
    return skippedVersion && sameVersion(version, *skippedVersion);
}

void UpdatePreferences::skip(const std::string& bundleID, const std::string& version) {
    holds[bundleID].skippedVersion = version;
    skippedVersions.insert_or_assign(bundleID, version);
}

void UpdatePreferences::snooze(const std::string& bundleID, Date until) {
    holds[bundleID].snoozeUntil = until;
}

void UpdatePreferences::clearHold(const std::string& bundleID) {
    holds.erase(bundleID);
    skippedVersions.erase(bundleID);
}

// --- Satisfied releases ---

SatisfiedRelease SatisfiedRelease::made(std::string version,
                                        std::optional<std::string_view> build) {
    return SatisfiedRelease{std::move(version), trimmedBuild(build)};
}

SatisfiedRelease SatisfiedRelease::of(const RemoteRelease& release) {
    return made(release.latestVersion, release.buildVersion);
}

std::optional<SatisfiedRelease> SatisfiedRelease::afterInstall(const AvailableUpdate& update,
                                                               const InstalledApp& landed) {
    if (update.isRollback || !sameVersion(landed.shortVersion, update.app.shortVersion) ||
        !VersionVerdicts::stillOffers(update, landed)) {
        return std::nullopt;
    }
    return of(update.release);
}

bool SatisfiedRelease::holds(const AvailableUpdate& update) const {
    const RemoteRelease& release = update.release;
    // With no build of its own, the installed build speaks for this release while the installed
    // copy is this version.
    std::optional<std::string> covered = build;
    if (!covered && sameVersion(update.app.shortVersion, version)) {
        covered = trimmedBuild(update.app.build(release.buildVersion));
    }
    const std::optional<std::string_view> releaseBuildArg =
        release.buildVersion ? std::optional<std::string_view>(*release.buildVersion)
                             : std::nullopt;
    const std::optional<std::string_view> coveredArg =
        covered ? std::optional<std::string_view>(*covered) : std::nullopt;
    switch (AppVersion::compare(release.latestVersion, releaseBuildArg, version, coveredArg)) {
        case ComparisonResult::ascending:
            return true;
        case ComparisonResult::descending:
            return false;
        case ComparisonResult::same:
            break;
    }
    const std::optional<std::string> releaseBuild = trimmedBuild(release.buildVersion);
    if (releaseBuild && covered) {
        return AppVersion::compare(*releaseBuild, *covered) != ComparisonResult::descending;
    }
    return true;
}

std::string SatisfiedRelease::label(const RemoteRelease& release) const {
    if (build && sameVersion(release.latestVersion, version)) {
        return version + " (" + *build + ")";
    }
    return version;
}

std::optional<SatisfiedRelease> UpdatePreferences::satisfiedRelease(
    const std::string& bundleID) const {
    const auto version = satisfiedVersions.find(bundleID);
    if (version == satisfiedVersions.end()) {
        return std::nullopt;
    }
    // A build stored for another version text belongs to an older record.
    const auto withBuild = satisfiedBuilds.find(bundleID);
    if (withBuild != satisfiedBuilds.end() && withBuild->second.version == version->second) {
        return withBuild->second;
    }
    return SatisfiedRelease{version->second, std::nullopt};
}

void UpdatePreferences::recordInstalled(const std::string& bundleID,
                                        const SatisfiedRelease& release) {
    satisfiedVersions.insert_or_assign(bundleID, release.version);
    if (release.build) {
        satisfiedBuilds.insert_or_assign(bundleID, release);
    } else {
        satisfiedBuilds.erase(bundleID);
    }
}

void UpdatePreferences::markInstalled(const std::string& bundleID, const std::string& version,
                                      std::optional<std::string_view> build) {
    recordInstalled(bundleID, SatisfiedRelease::made(version, build));
}

void UpdatePreferences::offerAgain(const std::string& bundleID) {
    satisfiedVersions.erase(bundleID);
    satisfiedBuilds.erase(bundleID);
}

// --- Declined Homebrew upgrades ---

std::string HomebrewUpgradeDecline::key(std::string_view token) {
    std::string lowered = unicode::lowercased(token);
    if (lowered.starts_with(kCaskPrefix)) {
        lowered.erase(0, kCaskPrefix.size());
    }
    return lowered;
}

HomebrewUpgradeDecline::HomebrewUpgradeDecline(std::string cask, std::string record,
                                               std::string offered, std::string bundleVersion,
                                               std::optional<std::string> bundleBuild,
                                               Date declinedAt)
    : cask(std::move(cask)),
      record(std::move(record)),
      offered(std::move(offered)),
      bundleVersion(std::move(bundleVersion)),
      declinedAt(declinedAt) {
    if (bundleBuild) {
        auto trimmed = unicode::trimWhitespace(*bundleBuild);
        if (!trimmed.empty()) {
            this->bundleBuild = std::move(trimmed);
        }
    }
}

namespace {

// Homebrew's output cut at every kind of line break (CR LF counting once), empty lines dropped.
std::vector<std::string_view> declineOutputLines(std::string_view output) {
    static constexpr std::array<std::string_view, 8> breaks{
        "\r\n", "\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t width = 0;
        for (const auto lineBreak : breaks) {
            if (output.substr(at).starts_with(lineBreak)) {
                width = lineBreak.size();
                break;
            }
        }
        if (width == 0) {
            ++at;
            continue;
        }
        if (at > start) {
            lines.push_back(output.substr(start, at - start));
        }
        at += width;
        start = at;
    }
    if (start < output.size()) {
        lines.push_back(output.substr(start));
    }
    return lines;
}

}  // namespace

bool HomebrewUpgradeDecline::declined(std::string_view token, std::string_view output) {
    std::set<std::string, std::less<>> names{std::string(token),
                                             std::string(HomebrewPackage::tokenName(token))};
    std::vector<std::string> needles;
    for (const auto& name : names) {
        for (const auto reason : currentReasons) {
            needles.push_back("Not upgrading " + name + ", " + std::string(reason));
        }
    }
    for (const auto line : declineOutputLines(output)) {
        for (const auto& needle : needles) {
            if (line.find(needle) != std::string_view::npos) {
                return true;
            }
        }
    }
    return false;
}

std::optional<HomebrewUpgradeDecline> HomebrewUpgradeDecline::judged(
    const HomebrewPackage& package, std::string_view output, Date at,
    const BundleVersionsReader& bundleVersions) {
    if (package.kind != HomebrewPackage::Kind::cask || package.installedVersions.empty() ||
        !declined(package.fullName, output)) {
        return std::nullopt;
    }
    for (const auto& path : package.appPaths.value_or(std::vector<std::string>{})) {
        if (auto versions = bundleVersions ? bundleVersions(path) : std::nullopt) {
            return HomebrewUpgradeDecline(
                package.fullName, package.installedVersions.back(), package.availableVersion,
                std::move(versions->shortVersion), std::move(versions->build), at);
        }
    }
    return std::nullopt;
}

std::string HomebrewUpgradeDecline::runSentence(std::string_view app) const {
    return fmt::format(fmt::runtime(tr("Homebrew found nothing newer than this copy of {0} and "
                                       "installed nothing. Quellmark stops offering {1} for it.")),
                       app, displayOffered());
}

std::string HomebrewUpgradeDecline::displayOffered() const {
    return displayOffered(offered);
}

std::string HomebrewUpgradeDecline::displayOffered(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        return std::string(text);
    }
    const std::string_view first = text.substr(0, comma);
    if (!first.empty()) {
        return std::string(first);
    }
    const std::string_view rest = text.substr(comma + 1);
    return std::string(rest.empty() ? text : rest);
}

bool HomebrewUpgradeDecline::copyIsTheOneJudged(const InstalledApp& app) const {
    return app.homebrewToken && key(*app.homebrewToken) == key(cask) && app.homebrewVersion &&
           *app.homebrewVersion == record && app.shortVersion == bundleVersion &&
           unicode::trimWhitespace(app.buildVersion) == bundleBuild.value_or("");
}

bool HomebrewUpgradeDecline::holds(const RemoteRelease& release, const InstalledApp& app) const {
    // Only the copy Homebrew looked at is covered: another install or version changes the answer.
    if (!copyIsTheOneJudged(app)) {
        return false;
    }
    if (release.homebrewCaskToken && key(*release.homebrewCaskToken) == key(cask)) {
        const std::string build = unicode::trimWhitespace(release.buildVersion.value_or(""));
        const std::string offer =
            build.empty() ? release.latestVersion : release.latestVersion + "," + build;
        if (offer == offered) {
            return true;
        }
        return AppVersion::isComparable(offer) &&
               AppVersion::compareCaskVersions(offer, offered) == ComparisonResult::ascending;
    }
    return AppVersion::isComparable(release.latestVersion) &&
           !AppVersion::isNewer(release.latestVersion, displayOffered());
}

bool HomebrewUpgradeDecline::holds(const HomebrewPackage& package,
                                   const InstalledApp& beside) const {
    return package.kind == HomebrewPackage::Kind::cask && key(package.fullName) == key(cask) &&
           !package.installedVersions.empty() && package.installedVersions.back() == record &&
           package.availableVersion == offered && copyIsTheOneJudged(beside);
}

std::string HomebrewUpgradeDecline::heldSentence() const {
    return fmt::format(fmt::runtime(tr("Homebrew found this copy current when asked to install "
                                       "{}, so the lists leave that release out until the copy "
                                       "or the cask changes.")),
                       displayOffered());
}

std::optional<HomebrewUpgradeDecline> UpdatePreferences::homebrewDecline(
    const AvailableUpdate& update) const {
    if (!update.app.homebrewToken) {
        return std::nullopt;
    }
    const auto found = homebrewDeclines.find(HomebrewUpgradeDecline::key(*update.app.homebrewToken));
    if (found == homebrewDeclines.end() || !found->second.holds(update.release, update.app)) {
        return std::nullopt;
    }
    return found->second;
}

void UpdatePreferences::rememberHomebrewDecline(const HomebrewUpgradeDecline& decline) {
    homebrewDeclines.insert_or_assign(HomebrewUpgradeDecline::key(decline.cask), decline);
}

void UpdatePreferences::dismissElsewhere(const TextMap<std::string>& versions) {
    for (const auto& [id, version] : versions) {
        dismissedElsewhereVersions.insert_or_assign(id, version);
    }
}

// --- The offer question ---

bool UpdatePreferences::shouldOffer(const AvailableUpdate& update, Date now) const {
    return shouldOffer(update, now, true);
}

bool UpdatePreferences::offersApartFromPin(const AvailableUpdate& update, Date now) const {
    return shouldOffer(update, now, false);
}

bool UpdatePreferences::shouldOffer(const AvailableUpdate& update, Date now,
                                    bool askingThePin) const {
    const InstalledApp& app = update.app;
    const std::string& latest = update.release.latestVersion;
    if (ignoredBundleIDs.contains(app.id) ||
        FinderTagIgnore::matchingTag(app.finderTags, ignoredFinderTags)) {
        return false;
    }
    if (app.isCompanyInternal || app.isDevelopmentBuild) {
        return false;
    }
    if (askingThePin) {
        if (const auto held = pin(app); held && held->holds(update)) {
            return false;
        }
    }
    if (const auto hold = holds.find(app.id); hold != holds.end() && hold->second.blocks(latest, now)) {
        return false;
    }
    if (const auto skipped = skippedVersions.find(app.id);
        skipped != skippedVersions.end() && sameVersion(latest, skipped->second)) {
        return false;
    }
    if (const auto satisfied = satisfiedRelease(app.id); satisfied && satisfied->holds(update)) {
        return false;
    }
    if (homebrewDecline(update)) {
        return false;
    }
    if (!HomebrewForOtherApps::mayOffer(update, homebrewForAppsItDidNotInstall)) {
        return false;
    }
    if (!showCrowdVersions && update.channel == UpdateChannel::community) {
        return false;
    }
    return !(skipBuildOnlyUpdates && BuildOnlyUpdate::onlyTheBuildChanges(update));
}

std::vector<PinnedUpdate> UpdatePreferences::pinnedUpdatesAmong(
    const std::vector<const AvailableUpdate*>& updates, Date now) const {
    std::vector<PinnedUpdate> kept;
    for (const AvailableUpdate* update : updates) {
        if (!shouldOffer(*update, now, false)) {
            continue;
        }
        const auto held = pin(update->app);
        if (held && held->holds(*update)) {
            kept.push_back(PinnedUpdate{*update, *held});
        }
    }
    return AppNameOrder::sorted(std::move(kept),
                                [](const PinnedUpdate& item) { return item.update.app.displayName(); });
}

std::string PinnedUpdate::line() const {
    return pin.rowLine(update.release.shownVersion());
}

}  // namespace quellmark
