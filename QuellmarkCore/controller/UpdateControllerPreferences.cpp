// The controller's one write path for the settings, and the small setters that use it.

#include <exception>
#include <utility>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"
#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"

namespace quellmark {

void UpdateController::setStorageError(std::optional<std::string> text) {
    if (storageError_ != text) {
        assignPublished(storageError_, std::move(text));
    }
}

void UpdateController::savePrefs(PreferenceChange change) {
    // Shown at once; written off the main thread by the file's one writer, which starts from
    // the file's record (so it takes over what another part wrote meanwhile) and writes the
    // changes a failed write kept before this one.
    const auto sequence = ++prefsWrites_;
    unconfirmedChanges_.emplace_back(sequence, change);
    auto shown = prefs_;
    change(shown);
    setPrefs(std::move(shown));
    prefsWriter_->write(std::move(change), [weak = weak_from_this(), queue = deps_.mainQueue,
                                            sequence](const PreferenceWriter::Outcome& outcome) {
        queue->post([weak, sequence, outcome]() mutable {
            if (const auto controller = weak.lock()) {
                controller->prefsWritten(sequence, std::move(outcome.record),
                                         std::move(outcome.error));
            }
        });
    });
}

void UpdateController::prefsWritten(std::uint64_t sequence, UpdatePreferences written,
                                    std::optional<std::string> error) {
    if (error) {
        // The change stays in `prefs` and in the writer, which writes it again.
        setStorageError(std::string(kPreferencesNotSaved));
        return;
    }
    // Every change up to this one is in the file now; later ones are still on their way.
    std::erase_if(unconfirmedChanges_,
                  [sequence](const auto& unconfirmed) { return unconfirmed.first <= sequence; });
    for (const auto& [later, change] : unconfirmedChanges_) {
        change(written);
    }
    if (written != prefs_) {
        setPrefs(std::move(written));
    }
    setStorageError(std::nullopt);
}

UpdatePreferences UpdateController::readPrefs() const {
    // A plain read (the writer's lock is never waited for), with what is on its way applied.
    auto read = UpdatePreferences::load(preferencesFile_);
    for (const auto& [sequence, change] : unconfirmedChanges_) {
        change(read);
    }
    return read;
}

void UpdateController::waitForWrites() {
    outcomes_->waitForWrites();
    prefsWriter_->drain();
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

// --- After the history was written ---

void UpdateController::historyWritten(bool failed) {
    if (failed) {
        setStorageError(std::string(kHistoryNotSaved));
    } else if (storageError_ == kHistoryNotSaved) {
        setStorageError(std::nullopt);
    }
    derived_.lastUpdated.reset();
    announceChange();
    // The engine writes the settings as an update ends: read them again once per batch, through
    // the file's writer, so the read comes after every write handed to it before.
    prefsWriter_->reread([weak = weak_from_this(),
                          queue = deps_.mainQueue](const PreferenceWriter::Outcome& outcome) {
        queue->post([weak, record = outcome.record]() mutable {
            if (const auto controller = weak.lock()) {
                controller->prefsReread(std::move(record));
            }
        });
    });
}

void UpdateController::prefsReread(UpdatePreferences read) {
    for (const auto& [sequence, change] : unconfirmedChanges_) {
        change(read);
    }
    if (read != prefs_) {
        setPrefs(std::move(read));
    }
    refreshCounts();
}

}  // namespace quellmark
