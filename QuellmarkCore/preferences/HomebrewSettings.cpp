#include "QuellmarkCore/preferences/HomebrewSettings.hpp"

#include <fmt/format.h>

#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

namespace {

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

const SourceReport::Outcome::TurnedOff* turnedOff(const SourceReport& report) {
    return std::get_if<SourceReport::Outcome::TurnedOff>(&report.outcome.value);
}

// A managed-elsewhere offer without a download whose newest version Homebrew's cask tells.
bool answeredThroughHomebrew(const AvailableUpdate& update) {
    return update.channel == UpdateChannel::managedElsewhere && !update.hasDownload() &&
           ManagedUpdaterCatalog::updaterIsTheApp(update.app.bundleID);
}

}  // namespace

// --- Homebrew for applications it did not install ---

bool HomebrewForOtherApps::heldOut(const std::optional<std::vector<SourceReport>>& reports) {
    if (!reports) {
        return false;
    }
    for (const SourceReport& report : *reports) {
        if (report.channel != UpdateChannel::homebrew) {
            continue;
        }
        if (const auto* off = turnedOff(report); off && hasText(off->version)) {
            return true;
        }
    }
    return false;
}

bool HomebrewForOtherApps::answers(const InstalledApp& app, bool allowed) {
    return allowed || app.homebrewToken.has_value();
}

bool HomebrewForOtherApps::mayOffer(const AvailableUpdate& update, bool allowed) {
    const bool homebrews =
        update.channel == UpdateChannel::homebrew || answeredThroughHomebrew(update);
    return !homebrews || answers(update.app, allowed);
}

bool HomebrewForOtherApps::suggestsAdoption(const UpdatePreferences& preferences) {
    return preferences.homebrewForAppsItDidNotInstall;
}

bool HomebrewForOtherApps::onlyHomebrewHas(const InstalledApp& app, bool managed,
                                           const AvailableUpdate* update,
                                           const std::optional<std::vector<SourceReport>>& reports) {
    // An application Homebrew installed is Homebrew's anyway; this counts the others.
    if (app.homebrewToken || !managed) {
        return false;
    }
    if (update && answeredThroughHomebrew(*update)) {
        return false;
    }
    if (!reports || reports->empty()) {
        return false;
    }
    bool anyAnswer = false;
    for (const SourceReport& report : *reports) {
        const auto& outcome = report.outcome.value;
        if (std::holds_alternative<SourceReport::Outcome::Failed>(outcome) ||
            std::holds_alternative<SourceReport::Outcome::NoEntry>(outcome)) {
            continue;
        }
        if (const auto* off = turnedOff(report); off && !hasText(off->version)) {
            continue;
        }
        if (report.channel != UpdateChannel::homebrew) {
            return false;
        }
        anyAnswer = true;
    }
    return anyAnswer;
}

std::string HomebrewForOtherApps::costLine(std::int64_t count, bool enabled) {
    if (count < 1) {
        return tr("In the last check, no app had Homebrew as its only source.");
    }
    if (enabled) {
        return fmt::format(fmt::runtime(tr("In the last check, {} had no source but Homebrew. "
                                           "Turned off, they would move to Uncovered.")),
                           Copy::apps(count));
    }
    return fmt::format(
        fmt::runtime(tr("In the last check, {} had no source but Homebrew, so they are under "
                        "Uncovered.")),
        Copy::apps(count));
}

std::string HomebrewForOtherApps::sourceDetail(const std::optional<std::string>& version) {
    if (hasText(version)) {
        return fmt::format(fmt::runtime(tr("Publishes {}, not used: Homebrew is turned off in "
                                           "Settings for apps it didn't install")),
                           *version);
    }
    return tr("Turned off in Settings for apps Homebrew didn't install");
}

std::string HomebrewForOtherApps::uncoveredExplainer() {
    return tr(
        "Homebrew has this app, and Settings has Homebrew turned off for apps it didn't install, "
        "so Quellmark does not use it. No other source Quellmark checks has the app. Use "
        "Homebrew for apps it didn't install is in Settings, under Updates, behind Advanced.");
}

std::string HomebrewForOtherApps::uncoveredRowLineFor(std::string_view installed) {
    const std::string sentence = tr("Homebrew has this app, turned off in Settings");
    const std::string version = unicode::trimWhitespace(installed);
    if (version.empty()) {
        return sentence;
    }
    return std::string(installed) + " \u00B7 " + sentence;
}

std::string HomebrewForOtherApps::heldBackNote() {
    return tr(
        "Homebrew is turned off in Settings for apps it didn't install, so the lists leave this "
        "release out.");
}

// --- Package management and the menu-bar switch ---

bool HomebrewPackageManagement::isOn(const UpdatePreferences& preferences) {
    return preferences.sidebarShows(SidebarRow::homebrew);
}

bool HomebrewPackageManagement::offersHiding(bool installationRuns,
                                             const UpdatePreferences& preferences) {
    return !installationRuns && isOn(preferences);
}

std::vector<HomebrewPackage> HomebrewPackageManagement::cardPackages(
    const HomebrewLibraryModel& model, const std::vector<AvailableUpdate>& rows,
    const UpdatePreferences& preferences) {
    if (!isOn(preferences)) {
        return {};
    }
    return model.outdatedWithoutAppRow(rows);
}

std::vector<HomebrewPackage> HomebrewPackageManagement::waitingPackages(
    std::vector<HomebrewPackage> packages, const std::vector<ScanRow>& rows,
    const UpdatePreferences& preferences, Date now) {
    if (!isOn(preferences) || packages.empty()) {
        return {};
    }
    std::vector<InstalledApp> apps;
    std::vector<HomebrewWithheldPackages::Row> statuses;
    std::vector<AvailableUpdate> offered;
    apps.reserve(rows.size());
    statuses.reserve(rows.size());
    for (const auto& row : rows) {
        apps.push_back(*row.row.app);
        statuses.push_back(row.row);
        if (row.update && preferences.shouldOffer(*row.update, now)) {
            offered.push_back(*row.update);
        }
    }
    HomebrewLibraryModel model;
    model.ignored = HomebrewIgnoredPackages::ids(packages, apps, preferences.ignoredAppIDs(apps));
    model.withheld = HomebrewWithheldPackages::reasons(packages, statuses, preferences);
    model.packages = std::move(packages);
    return model.outdatedWithoutAppRow(offered);
}

std::optional<std::set<std::string>> HomebrewPackageManagement::automaticScope(
    const UpdatePreferences& preferences, const std::vector<AvailableUpdate>& handedToHomebrew,
    const std::vector<HomebrewPackage>& packages, bool installed,
    const std::function<HomebrewPackagePolicy(const std::string& packageID)>& policy) {
    if (!installed) {
        return std::set<std::string>{};
    }
    if (isOn(preferences)) {
        return std::nullopt;
    }
    HomebrewLibraryModel model;
    model.packages = packages;
    auto ids = model.handedPackageIDs(handedToHomebrew);
    std::erase_if(ids, [&](const std::string& id) {
        return !policy || policy(id) != HomebrewPackagePolicy::automatic;
    });
    return ids;
}

MenuBarPackagesSwitch::MenuBarPackagesSwitch(bool hasMenuBarItem,
                                             const UpdatePreferences& preferences) {
    if (HomebrewPackageManagement::isOn(preferences)) {
        isEnabled = hasMenuBarItem;
        isOn = preferences.menuBarCountsHomebrewPackages;
    } else {
        packagesLeftToYou = true;
    }
}

// --- The password relay ---

std::string HomebrewPasswordRelay::title() {
    return tr("Let Quellmark ask for Homebrew's administrator password");
}

std::string HomebrewPasswordRelay::explanation() {
    return tr(
        "Some Homebrew packages ask for your administrator password. When this is on, Quellmark "
        "shows its own password field and passes what you type to Homebrew's sudo for that "
        "update only. It keeps it in memory until the update ends and never stores it. When this "
        "is off, those packages update in Terminal, where sudo asks you itself.");
}

std::string HomebrewPasswordRelay::currentEffect(bool isOn) {
    if (isOn) {
        return tr(
            "Now: when a Homebrew package asks for your password, Quellmark shows its own "
            "password field.");
    }
    return tr(
        "Now: when a Homebrew package asks for your password, it stops and its row offers "
        "Terminal, where sudo asks you itself.");
}

bool HomebrewPasswordRelay::settle(const std::filesystem::path& preferencesAt,
                                   UserDefaults& defaults, bool quellmarkRanBefore) {
    if (defaults.boolValue(settledKey)) {
        return true;
    }
    // Whether the program ran here before or not, the relay keeps the stored value (off by
    // default): passing a password on is the person's choice, asked through the offer.
    if (quellmarkRanBefore && !UpdatePreferences::loadIfReadable(preferencesAt)) {
        return false;
    }
    defaults.setBool(settledKey, true);
    return true;
}

bool HomebrewPasswordRelay::offersSwitch(bool relayAllowed, bool offerAnswered) {
    return !relayAllowed && !offerAnswered;
}

bool HomebrewPasswordRelay::stoppedForTheSwitch(HomebrewPrivilegeFailure::Kind kind,
                                                bool relayAllowed) {
    return kind == HomebrewPrivilegeFailure::Kind::passwordUnavailable && !relayAllowed;
}

HomebrewPasswordRelayStore HomebrewPasswordRelayStore::preferences(std::filesystem::path location) {
    HomebrewPasswordRelayStore store;
    store.isOn = [location] { return UpdatePreferences::load(location).homebrewPasswordRelay; };
    store.offerAnswered = [location] {
        return UpdatePreferences::load(location).homebrewPasswordRelayOfferAnswered;
    };
    store.answer = [location](bool yes) {
        auto record = UpdatePreferences::loadIfReadable(location);
        if (!record) {
            throw StorageFault(location);
        }
        record->homebrewPasswordRelayOfferAnswered = true;
        if (yes) {
            record->homebrewPasswordRelay = true;
        }
        record->saveOrThrow(location);
    };
    return store;
}

}  // namespace quellmark
