#include "QuellmarkCore/viewmodels/InspectorNotes.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "QuellmarkCore/look/Format.hpp"
#include "QuellmarkCore/models/AdobeElements.hpp"
#include "QuellmarkCore/models/BuildOnlyUpdate.hpp"
#include "QuellmarkCore/models/CompanyInternalApp.hpp"
#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/models/PlaceholderVersion.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/preferences/FinderTagIgnore.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/viewmodels/DigestModel.hpp"
#include "QuellmarkCore/viewmodels/ManagedNewestVersionRows.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

namespace quellmark::InspectorModel {

namespace {

// GitHub's web pages: a developer's own page is preferred to them.
constexpr std::string_view kGitHubWebHost = "github.com";
constexpr std::string_view kGitHubWebHostWithWww = "www.github.com";

constexpr std::array<UpdateChannel, 6> kHomePageOrder = {
    UpdateChannel::sparkle,  UpdateChannel::curated, UpdateChannel::vesk,
    UpdateChannel::homebrew, UpdateChannel::github,  UpdateChannel::community,
};

std::string trimmedOfSpacesAndTabs(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

bool isGitHubWebPage(const Url& url) {
    return url.host() == kGitHubWebHost || url.host() == kGitHubWebHostWithWww;
}

template <class Case>
bool managedAs(const ScanResult::StoredStatus& status) {
    return status.managedBy && std::holds_alternative<Case>(status.managedBy->value());
}

// The channel the update information comes from: the offered update's, else the answering one.
std::optional<UpdateChannel> informationChannel(const ScanResult::StoredStatus& status) {
    if (status.update) {
        return status.update->channel;
    }
    return status.resolvedBy;
}

bool isTrue(const std::optional<bool>& flag) {
    return flag.value_or(false);
}

}  // namespace

std::optional<Url> homePage(const ScanResult::StoredStatus& status) {
    if (!status.sourceReports) {
        return std::nullopt;
    }
    const auto& reports = *status.sourceReports;
    std::vector<const SourceReport*> ordered;
    for (const auto channel : kHomePageOrder) {
        const auto found = std::find_if(reports.begin(), reports.end(), [&](const SourceReport& r) {
            return r.channel == channel;
        });
        if (found != reports.end()) {
            ordered.push_back(&*found);
        }
    }
    for (const auto& report : reports) {
        if (std::find(kHomePageOrder.begin(), kHomePageOrder.end(), report.channel) ==
            kHomePageOrder.end()) {
            ordered.push_back(&report);
        }
    }
    std::optional<Url> firstGitHubPage;
    for (const auto* report : ordered) {
        if (!report->homePage || report->homePage->scheme() != "https") {
            continue;
        }
        if (!isGitHubWebPage(*report->homePage)) {
            return report->homePage;
        }
        if (!firstGitHubPage) {
            firstGitHubPage = report->homePage;
        }
    }
    return firstGitHubPage;
}

std::optional<std::string> explainer(const ScanResult::StoredStatus& status) {
    using Kind = ScanResult::StoredStatus::Kind;
    const std::string name = status.app.displayName();
    if (managedAs<ManagedSource::CompanyInternal>(status)) {
        return CompanyInternalApp::explainer(name);
    }
    if (managedAs<ManagedSource::DevelopmentBuild>(status)) {
        return tr("Your own development build. Quellmark leaves it alone.");
    }
    if ((status.kind == Kind::upToDate || status.kind == Kind::selfUpdating) &&
        PlaceholderVersion::comparesNothing(status.app)) {
        return PlaceholderVersion::explainer(name, trimmedOfSpacesAndTabs(status.app.shortVersion));
    }
    if (status.kind == Kind::selfUpdating) {
        return name + tr(" updates itself with its own updater, which Quellmark neither runs nor "
                         "stops. Quellmark offers an update only when a source it checks is newer "
                         "than the copy on disk. Ignore This App, under Actions, keeps it out of "
                         "Quellmark's update lists and Update All.");
    }
    if (status.app.isTestFlightBuild) {
        return tr(
            "TestFlight installed these apps and installs their beta updates. Quellmark "
            "cannot tell you whether a newer beta is waiting, because TestFlight keeps its "
            "build numbers to itself. Open TestFlight to see what is ready for you.");
    }
    if (managedAs<ManagedSource::Discontinued>(status)) {
        return tr("The developer no longer updates ") + name +
               tr(", so there is no update to offer. Quellmark's catalog records this. If a newer "
                  "version is ever published where Quellmark looks, it is offered as usual.");
    }
    if (auto newest = ManagedNewestVersion::explainer(status)) {
        return newest;
    }
    std::optional<ManagedUpdater> vendor;
    if (status.managedBy) {
        if (const auto* v = std::get_if<ManagedSource::Vendor>(&status.managedBy->value())) {
            vendor = v->updater;
        }
    }
    if (auto adobe = AdobeElements::explainer(status.app.bundleID, name, vendor)) {
        return adobe;
    }
    const UpdateChannel channel = DigestModel::channel(status);
    if (channel == UpdateChannel::uncovered) {
        if (!status.failedSources.empty()) {
            return std::nullopt;
        }
        if (HomebrewForOtherApps::heldOut(status)) {
            return tr(
                "Homebrew has this app, and Settings has Homebrew turned off for apps it "
                "didn't install, so Quellmark does not use it. No other source Quellmark "
                "checks has the app. Use Homebrew for apps it didn't install is in Settings, "
                "under Updates, behind Advanced.");
        }
    }
    return quellmark::explainer(channel);
}

InstallOrigin installedVia(const ScanResult::StoredStatus& status,
                           const std::vector<HomebrewPackage>& packages) {
    const InstalledApp& app = status.app;
    if (app.homebrewToken || HomebrewUnadopt::packageCask(app, packages)) {
        return InstallOrigin::homebrew;
    }
    if (app.isTestFlightBuild) {
        return InstallOrigin::testFlight;
    }
    if (app.hasMASReceipt) {
        return InstallOrigin::appStore;
    }
    if (app.isSetappManaged) {
        return InstallOrigin::setapp;
    }
    return InstallOrigin::direct;
}

std::string installationValue(const ScanResult::StoredStatus& status,
                              const std::vector<HomebrewPackage>& packages) {
    if (status.app.homebrewToken) {
        return tr("Homebrew as ") + *status.app.homebrewToken;
    }
    if (const auto cask = HomebrewUnadopt::packageCask(status.app, packages)) {
        return tr("Homebrew as ") + cask->fullName;
    }
    return displayName(installedVia(status, packages));
}

std::string installationDetail(const ScanResult::StoredStatus& status,
                               const std::vector<HomebrewPackage>& packages) {
    return tr("Installed via ") + installationValue(status, packages);
}

std::optional<std::string> updateInformationValue(const ScanResult::StoredStatus& status) {
    if (status.update) {
        switch (status.update->channel) {
            case UpdateChannel::community:
                return tr("Newer version reported through the Vesk");
            case UpdateChannel::vesk:
                return tr("From the Vesk");
            default:
                return displayName(status.update->channel);
        }
    }
    if (status.resolvedBy) {
        return displayName(*status.resolvedBy);
    }
    return std::nullopt;
}

std::optional<std::string> updateInformationSource(const ScanResult::StoredStatus& status) {
    if (const auto channel = informationChannel(status)) {
        return displayName(*channel);
    }
    return std::nullopt;
}

std::optional<std::string> updateInformationDetail(const ScanResult::StoredStatus& status) {
    if (const auto channel = informationChannel(status)) {
        return "Update information from " + displayName(*channel);
    }
    return std::nullopt;
}

std::optional<std::string> selfUpdatingNote(const AvailableUpdate& update) {
    const std::string& installed = update.app.shortVersion;
    if (!update.selfUpdatingHint || update.channel == UpdateChannel::community ||
        installed.empty()) {
        return std::nullopt;
    }
    const std::string name = update.app.displayName();
    const std::string& offered = update.release.latestVersion;
    if (ManagedRowAction::opensItself(update)) {
        return name + tr(" installs its own updates, and Quellmark has no download for ") +
               offered + tr(". Open ") + name + tr(" and use its own updater to install it.");
    }
    const std::string middle =
        update.channel == UpdateChannel::homebrew
            ? tr(" is the version of the installer that put it on disk, and Homebrew now "
                 "publishes installer ")
            : tr(" is the version of the installer that put it on disk, and the newest installer "
                 "Quellmark found is ");
    return name +
           tr(" keeps itself up to date and may already show a newer version inside the "
              "app. ") +
           installed + middle + offered + ".";
}

std::optional<std::string> stabilityNote(const AvailableUpdate& update) {
    if (!update.release.stability) {
        return std::nullopt;
    }
    const bool homebrew = update.channel == UpdateChannel::homebrew;
    switch (*update.release.stability) {
        case ReleaseStability::stable:
            return tr("The developer marks this release stable.");
        case ReleaseStability::prerelease:
            return homebrew ? tr("Homebrew publishes this version from a prerelease cask, so it is "
                                 "a beta rather than a stable release.")
                            : tr("The developer marks this release a beta.");
        case ReleaseStability::unstated:
            if (homebrew) {
                return tr(
                    "Homebrew lists this as the stable cask. Homebrew does not track betas, "
                    "so a beta the developer has not called stable can appear here.");
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> storeVersionNote(const AvailableUpdate& update, Date now) {
    const std::string name = update.app.displayName();
    const RemoteRelease& release = update.release;
    const std::string& offered = release.latestVersion;
    const auto verdict = update.storeOffer();
    if (!verdict) {
        if (update.channel != UpdateChannel::appStore || !release.storeID ||
            !release.storeReleasedAt) {
            return std::nullopt;
        }
        if (now - *release.storeReleasedAt >= std::chrono::seconds(604'800)) {
            return std::nullopt;
        }
        return tr("The App Store released ") + offered + tr(" on ") +
               Format::day(*release.storeReleasedAt) +
               tr(". Apple lets a developer send a new version to automatic updates over seven "
                  "days, so the App Store may not offer it to this Mac yet. Apple says anyone can "
                  "still download it by hand at any time. The app's own page in the App Store is "
                  "where to do that.");
    }
    switch (*verdict) {
        case StoreOfferVerdict::offeredHere:
            return std::nullopt;
        case StoreOfferVerdict::notOfferedHere:
            if (isTrue(release.storeRecordIsIOSApp) && isTrue(release.storePageNamesNoMac)) {
                return name +
                       tr(" is an iPhone and iPad app running on this Mac. Its page in the App "
                          "Store no longer lists the Mac among the devices it is offered for, "
                          "so ") +
                       offered +
                       tr(" is not offered to Macs and there is nothing here to install. The "
                          "app's own page in the App Store is the one place to see it.");
            }
            if (isTrue(release.storeRecordIsIOSApp)) {
                return name +
                       tr(" is an iPhone and iPad app running on this Mac. The App Store "
                          "publishes ") +
                       offered +
                       tr(" for iPhone and iPad, and the list of updates waiting on this Mac does "
                          "not name this app, so there is nothing here to install. What a Mac is "
                          "offered is settled on the Mac, and the public listing does not carry "
                          "that answer, so the two numbers can differ for weeks or never agree at "
                          "all. The app's own page in the App Store is the one place to see it.");
            }
            return tr("The App Store lists ") + offered + tr(" for ") + name +
                   tr(", and the list of updates waiting on this Mac does not name this app, "
                      "although the App Store here checked for updates more than a week after that "
                      "version came out. So there is nothing here to install, and this row is not "
                      "counted as an update. The app's own page in the App Store is the one place "
                      "to see what this Mac is offered.");
        case StoreOfferVerdict::unconfirmed:
            return name +
                   tr(" is an iPhone and iPad app running on this Mac. The App Store "
                      "publishes ") +
                   offered +
                   tr(" for iPhone and iPad. Quellmark could not read what this Mac's own App "
                      "Store is offering, and the published version by itself does not say "
                      "whether a Mac is offered it, so this row is not counted as an update. The "
                      "app's own page in the App Store is the one place to see it.");
        case StoreOfferVerdict::notListedYet:
            return name +
                   tr(" is an iPhone and iPad app running on this Mac. The App Store "
                      "published ") +
                   offered +
                   tr(" for iPhone and iPad, and the App Store on this Mac last checked for "
                      "updates before that or within a day of it, too soon for the list of "
                      "updates waiting on this Mac to say whether it is offered here. If that list "
                      "names the app after a later check, Quellmark counts the row at its next "
                      "check. Until then it stays out of the counts. The app's own page in the App "
                      "Store shows whether it is offered now.");
    }
    return std::nullopt;
}

std::optional<std::string> originNote(const ScanResult::StoredStatus& status) {
    if (const auto& token = status.app.homebrewToken) {
        if (status.update && status.update->channel != UpdateChannel::homebrew) {
            return tr("Installed by Homebrew as ") + *token +
                   tr(". Homebrew has nothing newer yet, so this update comes from another source "
                      "Quellmark checks.");
        }
        return tr("Installed by Homebrew as ") + *token + tr(", so updates come from the cask.");
    }
    if (DigestModel::channel(status) == UpdateChannel::homebrew) {
        return tr(
            "Homebrew's catalogue is where this version number comes from. The app itself "
            "was installed some other way.");
    }
    return std::nullopt;
}

std::optional<HeldBackReason> heldBackReason(const AvailableUpdate& update,
                                             const UpdatePreferences& preferences, Date now) {
    using R = HeldBackReason;
    const InstalledApp& app = update.app;
    if (preferences.shouldOffer(update, now)) {
        return std::nullopt;
    }
    if (preferences.ignoredBundleIDs.contains(app.id)) {
        return R{R::Ignored{}};
    }
    if (auto tag = FinderTagIgnore::matchingTag(app.finderTags, preferences.ignoredFinderTags)) {
        return R{R::IgnoredForTag{std::move(*tag)}};
    }
    if (!app.isCompanyInternal && !app.isDevelopmentBuild) {
        if (const auto pin = preferences.pin(app); pin && pin->holds(update)) {
            return R{R::Pinned{*pin}};
        }
    }
    std::optional<UpdateHold> hold;
    if (const auto found = preferences.holds.find(app.id); found != preferences.holds.end()) {
        hold = found->second;
    } else if (const auto skipped = preferences.skippedVersions.find(app.id);
               skipped != preferences.skippedVersions.end()) {
        hold = UpdateHold{skipped->second, std::nullopt};
    }
    if (hold) {
        if (hold->snoozeUntil && *hold->snoozeUntil > now) {
            return R{R::Snoozed{*hold->snoozeUntil}};
        }
        if (hold->skippedVersion &&
            AppVersion::compare(*hold->skippedVersion, update.release.latestVersion) ==
                ComparisonResult::same) {
            return R{R::Skipped{*hold->skippedVersion}};
        }
    }
    if (const auto satisfied = preferences.satisfiedRelease(app.id);
        satisfied && satisfied->holds(update)) {
        return R{R::RecordedInstalled{satisfied->label(update.release)}};
    }
    if (const auto decline = preferences.homebrewDecline(update)) {
        return R{R::HomebrewDeclined{decline->heldSentence()}};
    }
    if (!HomebrewForOtherApps::mayOffer(update, preferences.homebrewForAppsItDidNotInstall)) {
        return R{R::HomebrewTurnedOff{}};
    }
    if (preferences.skipBuildOnlyUpdates) {
        if (auto builds = BuildOnlyUpdate::builds(update)) {
            return R{R::OnlyTheBuild{std::move(builds->installed), std::move(builds->offered)}};
        }
    }
    return R{R::Unexplained{}};
}

std::optional<std::string> heldBackNote(const AvailableUpdate& update,
                                        const UpdatePreferences& preferences, Date now) {
    const auto reason = heldBackReason(update, preferences, now);
    if (!reason) {
        return std::nullopt;
    }
    using R = HeldBackReason;
    const std::string leftOut = tr(", so the lists leave this release out.");
    return std::visit(
        Overloaded{
            [&](const R::IgnoredForTag& c) {
                return tr("This app has the Finder tag \u201C") + c.tag +
                       tr("\u201D, which Settings ignores, so the lists leave this release out.");
            },
            [&](const R::Pinned& c) { return c.pin.rowLine(update.release.shownVersion()); },
            [&](const R::Snoozed& c) {
                return tr("This app is snoozed until ") + Format::dayAndTime(c.until) + ".";
            },
            [&](const R::Skipped& c) { return tr("You skipped ") + c.version + leftOut; },
            [&](const R::RecordedInstalled& c) {
                return c.label + tr(" is recorded as installed") + leftOut;
            },
            [&](const R::HomebrewDeclined& c) { return c.sentence; },
            [&](const R::OnlyTheBuild& c) {
                return tr("Only the build number changed (") + c.installed + tr(" to ") +
                       c.offered +
                       tr("), and Settings skips those updates, so the lists leave this release "
                          "out.");
            },
            [&](const R::Ignored&) {
                return tr("This app is ignored, so the lists leave this release out.");
            },
            [&](const R::HomebrewTurnedOff&) {
                return tr(
                    "Homebrew is turned off in Settings for apps it didn't install, so the "
                    "lists leave this release out.");
            },
            [&](const R::Unexplained&) { return tr("The lists leave this release out."); },
        },
        reason->value);
}

}  // namespace quellmark::InspectorModel
