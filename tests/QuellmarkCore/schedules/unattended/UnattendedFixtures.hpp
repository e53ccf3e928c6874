#pragma once
// Offers, applications and settings for the unattended-run tests: only the fields the rules read.

#include <chrono>
#include <string>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/schedules/unattended/UpdateCooldown.hpp"
#include "QuellmarkCore/security/reports/SecurityReport.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark::testing {

/// 2024-05-06 (a Monday) 08:00 UTC.
inline Date unattendedNow() {
    return dates::parseIso8601("2024-05-06T08:00:00Z").value();
}

inline InstalledApp unattendedApp(const std::string& id, std::string installed = "1.0",
                                  std::string folder = "/Applications") {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = id;
    app.finderName = id;
    app.path = Url::fileUrl(folder + "/" + id + ".app");
    app.shortVersion = std::move(installed);
    return app;
}

/// An installable offer of `offered` for the application, downloaded as a zip.
inline AvailableUpdate unattendedOffer(const std::string& id, std::string offered = "1.1",
                                       std::string installed = "1.0",
                                       std::string extension = "zip") {
    RemoteRelease release;
    release.latestVersion = std::move(offered);
    release.downloadURL = Url::parse("https://example.com/" + id + "." + extension);
    return AvailableUpdate(unattendedApp(id, std::move(installed)), UpdateChannel::sparkle,
                           std::move(release));
}

/// An offer Homebrew installs: the application has a cask token and the offer came from it.
inline AvailableUpdate homebrewRoutedOffer(const std::string& id, std::string offered = "1.1") {
    AvailableUpdate update = unattendedOffer(id, std::move(offered));
    update.app.homebrewToken = id;
    update.channel = UpdateChannel::homebrew;
    return update;
}

inline HomebrewPackage unattendedCask(const std::string& token, bool outdated = true) {
    HomebrewPackage package;
    package.kind = HomebrewPackage::Kind::cask;
    package.name = token;
    package.fullName = token;
    package.installedVersions = {"1.0"};
    package.availableVersion = "1.1";
    package.isOutdated = outdated;
    return package;
}

/// Automatic installs on, every other setting at its default.
inline UpdatePreferences unattendedPreferences() {
    UpdatePreferences preferences;
    preferences.autoInstallEnabled = true;
    return preferences;
}

/// Never needs administrator rights, whoever runs the test.
inline bool noAdministratorNeeded(const InstalledApp&) {
    return false;
}

/// A report that calls any offered update of the application a security update.
inline SecurityReport criticalReport(const std::string& id) {
    return SecurityReport(id,
                          {SecurityFinding::make({.kind = SecurityFinding::Kind::criticalUpdate})});
}

inline SecurityReport developerChangedReport(const std::string& id) {
    return SecurityReport(
        id, {SecurityFinding::make({.kind = SecurityFinding::Kind::developerChanged})});
}

/// A cooldown clock in which each listed application's offer was first seen at that time.
inline UpdateCooldown::Clock cooldownClockSeen(
    const std::vector<std::pair<AvailableUpdate, Date>>& seen, SecurityResults security = {}) {
    UpdateCooldown::Clock clock;
    clock.firstSeen.seeded = true;
    for (const auto& [update, at] : seen) {
        clock.firstSeen.sightings[update.app.id] =
            FirstSeenOffers::Sighting{update.release.latestVersion, at};
    }
    clock.security = std::move(security);
    return clock;
}

}  // namespace quellmark::testing
