#pragma once
// What unattended runs failed to install, so that the next ones do not try the same version again
// and again: a failure holds its version back for 17 hours, a newer release is never held, a run
// that lands the key clears it, and a scan that shows the failure no longer matters forgets it.
// The record (`AutomaticRunFailure`) and its two maps live in the preferences: applications by
// `InstalledApp.id` in `automaticRunFailures`, Homebrew packages by `HomebrewPackage.id` in
// `automaticHomebrewFailures`. Runs the person asked for neither consult nor change them.
// Thread contract: the operations are pure and run on any thread; the store's closures may be
// called from any thread (the preferences-backed one goes through the preferences file's own
// read-modify-write, the in-memory one through its lock).

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/homebrew/HomebrewUpdateState.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct ScanResult;
struct UpdatePreferences;

namespace AutomaticRunFailures {

/// Failures by application or package id.
using FailureMap = std::map<std::string, AutomaticRunFailure>;
/// Versions (or builds) by application or package id.
using TextMap = std::map<std::string, std::string>;

/// How long a failure holds its version back: 17 hours.
inline constexpr double waitSeconds = 61'200;

/// A kept failure for the same version (compared as versions), dated at most 17 hours before
/// `now` and not after it. The failure's build plays no part.
bool holds(const std::string& id, const std::string& version, const FailureMap& failures, Date now);
/// The same with the update's `app.id` and `release.latestVersion`.
bool holds(const AvailableUpdate& update, const FailureMap& failures, Date now);

/// The candidates a run may try: all of them for a run the person asked for (or of no origin),
/// otherwise those no failure holds back.
std::set<std::string> tried(const TextMap& versions, const FailureMap& failures,
                            std::optional<UnattendedRunOrigin> origin, Date now);
/// A run records failures unless it has no origin or the person asked for it.
bool recordsFailures(std::optional<UnattendedRunOrigin> origin);

/// The application failures after an unattended engine run: among `ids`, a key in the tally's
/// failed column fails, an installed (or unchanged) one lands; others change nothing. Failures
/// 17 hours old at `startedAt` are dropped, landed keys cleared, failed ones recorded.
FailureMap afterRun(const std::set<std::string>& ids, const AppUpdateStates& states,
                    const TextMap& versions, const TextMap& builds, Date startedAt,
                    const FailureMap& failures);
/// The same for the unattended Homebrew run: only keys both tried and queued count; `installed`
/// lands, `failed` and `needsTerminal` fail.
FailureMap afterHomebrewRun(const std::set<std::string>& tried,
                            const std::map<std::string, HomebrewUpdateState>& states,
                            const TextMap& versions, const std::set<std::string>& queued,
                            Date startedAt, const FailureMap& failures);

/// Drops the application, announced and (when the scan holds an inventory) Homebrew failures
/// that the scan shows settled; whether any of the three maps changed. The caller saves then.
bool forgetFailures(UpdatePreferences& preferences, const ScanResult& scan);

}  // namespace AutomaticRunFailures

/// Where the unattended Homebrew run keeps its failures.
struct AutomaticHomebrewFailureStore {
    using FailureMap = AutomaticRunFailures::FailureMap;
    using Transform = std::function<FailureMap(const FailureMap&)>;

    std::function<FailureMap()> read;
    std::function<void(const Transform&)> update;

    /// Backed by the preferences file: read as `UpdatePreferences::load` reads it; changed through
    /// `UpdatePreferences::update`, so a damaged file is never written over and a failed write is
    /// dropped.
    static AutomaticHomebrewFailureStore preferences(std::filesystem::path location);
    /// Backed by a locked map in memory, starting from `initial`.
    static AutomaticHomebrewFailureStore memory(FailureMap initial = {});
};

}  // namespace quellmark
