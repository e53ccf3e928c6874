#pragma once
// The small values the engine's injected operations take and give where no other area defines
// them yet: the explicit context of one asynchronous call, who started a run, why an unattended
// item may not start now, a privileged batch entry, a kept download and its report line, and
// whether to ask the person to open an app so its helper restarts. (The allowed-sources refusal is
// `install`'s, the declared helpers `install/PrivilegedHelperDeclaration`, a changed bundle
// identifier `models/IdentifierChange`.)
//
// Thread contract: plain values; any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QuellmarkCore/install/AllowedSources.hpp"
#include "QuellmarkCore/install/PrivilegedHelperDeclaration.hpp"
#include "QuellmarkCore/models/IdentifierChange.hpp"
#include "QuellmarkCore/runs/RunPause.hpp"
#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"

namespace quellmark {

/// What travels with one asynchronous call made for an item: the stop of the item's task, and,
/// for a transfer, the run's pause and the application whose connections are being made. Passed
/// down explicitly, never kept in a thread-local, because the work runs on pool threads.
struct EngineRunContext {
    std::stop_token stop{};
    /// The run's pause while a transfer runs; absent for every other call.
    std::shared_ptr<RunPause> runPause{};
    /// The application every connection of the call is logged against; absent outside a transfer.
    std::optional<std::string> connectionApp{};
};

/// What keeping a copy of a download came to.
struct KeptDownloadOutcome {
    enum class Kind { kept, alreadyKept, failed };
    Kind kind = Kind::kept;
    /// Where the copy is (kept, alreadyKept).
    std::filesystem::path place{};
    /// Why it could not be kept (failed).
    std::string reason{};

    friend bool operator==(const KeptDownloadOutcome&, const KeptDownloadOutcome&) = default;
};

/// The words of a kept download in the report of a landed install.
struct KeptDownloads {
    using Outcome = KeptDownloadOutcome;
    /// "Download kept as …", "Download already kept as …" or "Could not keep the download: …".
    static std::string note(const Outcome& outcome);
    /// What to do after a download that could not be kept; nothing otherwise.
    static std::optional<std::string> nextAction(const Outcome& outcome);
};

/// Whether the person must be asked to open the application so its helper can restart.
enum class HelperRestartDecision { none, askPerson };

struct AppUpdateState;
enum class UpdateStrategy;

/// Whether to ask the person to open an app once after a direct swap so it refreshes its
/// privileged helper (defined in HelperRestart.cpp), and the next step that says so.
struct HelperRestart {
    using Decision = HelperRestartDecision;
    /// The declaration names a helper, and the app is not this program nor another of its
    /// maker's (they look after their helpers themselves).
    static bool applies(std::string_view bundleID, const PrivilegedHelperDeclaration& helper);
    /// `askPerson` for an app installed (changed or not) by a direct swap that nobody starts
    /// again (the engine does not reopen it and it is not running) and whose helper `applies`.
    static Decision decide(const AppUpdateState& after, UpdateStrategy strategy,
                           std::string_view bundleID, bool engineReopens, bool isRunning,
                           const PrivilegedHelperDeclaration& helper);
    /// "Open <app> when it suits you so it can update (blessed helper: asks for the password) or
    /// restart its helper tool", with why Quellmark did not open it itself.
    static std::string askPersonNextStep(const std::string& appName,
                                         const PrivilegedHelperDeclaration& helper);
};

}  // namespace quellmark
