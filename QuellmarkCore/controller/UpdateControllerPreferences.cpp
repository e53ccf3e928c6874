// The controller's one write path for the settings, and the small setters that use it.

#include <exception>
#include <utility>

#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

void UpdateController::setStorageError(std::optional<std::string> text) {
    if (storageError_ != text) {
        assignPublished(storageError_, std::move(text));
    }
}

void UpdateController::savePrefs(PreferenceChange change) {
    pendingChanges_.push_back(std::move(change));
    try {
        // Starting from the file's record takes over what another part wrote meanwhile; the
        // changes a failed write kept only in memory go in with this one.
        auto written = UpdatePreferences::updateOrThrow(preferencesFile_, [&](UpdatePreferences& r) {
            for (const auto& pending : pendingChanges_) {
                pending(r);
            }
        });
        pendingChanges_.clear();
        setPrefs(std::move(written));
        setStorageError(std::nullopt);
    } catch (const std::exception& error) {
        Log::category("controller").error("the settings could not be saved: {}", error.what());
        auto copy = prefs_;
        pendingChanges_.back()(copy);
        setPrefs(std::move(copy));
        setStorageError(std::string(kPreferencesNotSaved));
    }
}

void UpdateController::hideUncoveredNotice() {
    savePrefs([](UpdatePreferences& p) { p.showUncoveredNotice = false; });
}

void UpdateController::turnOffRunNotices() {
    savePrefs([](UpdatePreferences& p) { p.showRunNotices = false; });
}

void UpdateController::includeHomebrewInUpdateAll() {
    savePrefs([](UpdatePreferences& p) { p.updateAllIncludesHomebrewPackages = true; });
}

void UpdateController::setRoutineMajorBumps(bool on, const std::string& bundleID) {
    savePrefs([on, bundleID](UpdatePreferences& p) {
        if (on) {
            p.routineMajorBumps.insert(bundleID);
        } else {
            p.routineMajorBumps.erase(bundleID);
        }
    });
}

void UpdateController::setInstallsUnattended(bool on, const InstalledApp& app) {
    savePrefs([on, id = app.id](UpdatePreferences& p) {
        if (on) {
            p.unattendedOptOuts.erase(id);
        } else {
            p.unattendedOptOuts.insert(id);
        }
    });
}

void UpdateController::setAlwaysForceQuits(bool on, const InstalledApp& app) {
    savePrefs([on, id = app.id](UpdatePreferences& p) { p.setAlwaysForceQuits(on, id); });
}

void UpdateController::acceptRollbackWarning(const InstalledApp& app) {
    savePrefs([id = app.id](UpdatePreferences& p) { p.rollbackAccepted.insert(id); });
}

void UpdateController::turnOffSharingFromNotice() {
    savePrefs([](UpdatePreferences& p) {
        p.coverageSharingEnabled = false;
        p.coverageSharingDisclosed = true;
        p.coverageSharingNoticeOwed = false;
    });
}

void UpdateController::dismissSharingNotice() {
    savePrefs([](UpdatePreferences& p) {
        p.coverageSharingDisclosed = true;
        p.coverageSharingNoticeOwed = false;
    });
}

void UpdateController::setSidebarRow(SidebarRow row, bool shown) {
    savePrefs([row, shown](UpdatePreferences& p) { p.setSidebarRow(row, shown); });
}

}  // namespace quellmark
