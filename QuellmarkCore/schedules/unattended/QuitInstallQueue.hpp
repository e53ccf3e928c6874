#pragma once
// The updates that wait for their application to quit. The engine leaves an open application's
// update aside with the skip reason "installs when you quit the app"; the queue notes such rows,
// moves them to `due` when their application quits at the same place (or at once when it was not
// running), says what to do with each due row, and is trimmed after each scan to the rows an
// unattended run would still take. Rows are told apart by their skip reason's code, never by the
// reason's words. Nothing is stored on disk.
// Thread contract: a plain value without a lock; its one owner keeps it on the main thread, and
// `isRunning` and `needsAdministrator` are called synchronously from within the operations.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/HomebrewPackage.hpp"
#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"
#include "QuellmarkCore/schedules/unattended/UpdateCooldown.hpp"
#include "QuellmarkCore/security/reports/SecurityReport.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct UpdatePreferences;

struct QuitInstallQueue {
    struct Entry {
        std::string rowID;     // the application's `InstalledApp.id`
        std::string bundleID;  // the application's bundle identifier
        std::string path;      // the path of the application's bundle
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Decision {
        enum class Kind { install, wait, stillOpen, leave };
        Kind kind = Kind::leave;
        std::optional<AvailableUpdate> update;                // `install` only
        std::optional<UnattendedRunPolicy::Refusal> refusal;  // `wait` only

        static Decision install(AvailableUpdate update) {
            return {Kind::install, std::move(update), std::nullopt};
        }
        static Decision wait(UnattendedRunPolicy::Refusal refusal) {
            return {Kind::wait, std::nullopt, refusal};
        }
        static Decision stillOpen() { return {Kind::stillOpen, std::nullopt, std::nullopt}; }
        static Decision leave() { return {Kind::leave, std::nullopt, std::nullopt}; }

        friend bool operator==(const Decision&, const Decision&) = default;
    };

    using RunningTest = std::function<bool(const Entry&)>;

    /// The wait after an application quits before its due rows are taken.
    static constexpr double settleSeconds = 5;

    std::map<std::string, Entry> entries;  // waiting for their application to quit
    std::map<std::string, Entry> due;      // may install now

    /// The keys of both maps.
    std::set<std::string> rowIDs() const;

    /// Notes every row the snapshot skipped to install on quit, once; a row whose application is
    /// not running is due at once. The rows made due, sorted.
    std::vector<Entry> note(const AppUpdateStates& snapshot, const std::vector<InstalledApp>& apps,
                            const RunningTest& isRunning);
    /// Moves the waiting rows of that application at that place to `due`; those rows, sorted.
    std::vector<Entry> appQuit(std::string_view bundleID, std::string_view path);
    /// Every due row, sorted; `due` is emptied.
    std::vector<Entry> takeDue();
    void makeDue(const std::vector<Entry>& list);
    void wait(const std::vector<Entry>& list);
    /// Drops the rows no longer offered, or offered for a copy at another place.
    std::set<std::string> keepOnly(const std::vector<AvailableUpdate>& offered);
    /// Drops the rows the engine part of an unattended run (of no origin) would not take.
    std::set<std::string> keepOnlyWhatTheRunTakes(const std::vector<AvailableUpdate>& offered,
                                                  const UpdatePreferences& preferences,
                                                  const std::optional<std::string>& selfBundleID,
                                                  const std::vector<HomebrewPackage>& packages,
                                                  const SecurityResults& security,
                                                  const UpdateCooldown::Clock* cooldown, Date now,
                                                  const AdministratorTest& needsAdministrator = {});
    /// Empties both maps; the row ids that were queued.
    std::set<std::string> removeAll();

    /// What to do with one due row (see the README for the order of the tests).
    static Decision decision(const Entry& entry, const std::optional<AppUpdateState>& state,
                             const std::vector<AvailableUpdate>& offered,
                             const UpdatePreferences& preferences,
                             const std::optional<std::string>& selfBundleID,
                             const std::vector<HomebrewPackage>& packages, bool appRunning,
                             bool bundleExists,
                             const std::optional<UnattendedRunPolicy::Refusal>& refusal,
                             const SecurityResults& security, const UpdateCooldown::Clock* cooldown,
                             Date now, const AdministratorTest& needsAdministrator = {});

    /// The form two paths are compared in: dot and double-dot parts and doubled separators
    /// resolved (links are not followed), the firmlinked "/System/Volumes/Data" prefix dropped,
    /// trailing separators dropped. Case matters.
    static std::string place(std::string_view path);
    static bool samePlace(std::string_view a, std::string_view b) { return place(a) == place(b); }

    friend bool operator==(const QuitInstallQueue&, const QuitInstallQueue&) = default;
};

}  // namespace quellmark
