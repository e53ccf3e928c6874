#pragma once
// The small operations the engine's dependency record is built from that are the environment's
// own: blocking work that tells the pool it blocks, quitting an application's running instances,
// the unattended-start refusal and keeping a download, as far as this system has them.
//
// Thread contract: free functions without state; any thread. `quitApplication` blocks its thread
// for at most 10 seconds on the given clock; the others return at once.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "QuellmarkCore/engine/EngineDependencyTypes.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class Clock;
struct UpdatePreferences;

namespace engine_operations {

/// Runs `body` on the calling thread, marked as blocked, so a worker of the pool waiting on a
/// child process or a file operation never holds back queued work: the pool may start another
/// worker meanwhile. The body's value or error is passed through unchanged.
template <class Body>
auto offPool(Body&& body) -> decltype(std::forward<Body>(body)()) {
    TaskPool::BlockingScope blocking;
    return std::forward<Body>(body)();
}

/// How often, and how far apart, a quit looks whether the instances have gone.
inline constexpr int kQuitChecks = 20;
inline constexpr double kQuitCheckSeconds = 0.5;

/// Asks every running instance of the bundle identifier to quit (SIGTERM, or SIGKILL when
/// `force`), then looks up to `kQuitChecks` times, `kQuitCheckSeconds` apart on `clock`, whether
/// any is left. True when none is left (also when none ran); false when one stays or `stop` ended
/// the wait.
bool quitApplication(std::string_view bundleID, bool force, Clock& clock, std::stop_token stop);

/// The process ids of the running instances of the bundle identifier.
std::vector<std::int32_t> processes(std::string_view bundleID);

/// Why an unattended item may not start now: switched off, or quiet hours at `now` in the
/// person's calendar; otherwise every start is refused, because the machine's state (battery,
/// power mode, network) cannot be read on this system yet and starting unattended work on a
/// drained battery would break the person's setting.
std::optional<UnattendedRunPolicy::StartRefusal> scheduledStartRefusal(
    const UpdatePreferences& preferences, Date now, const Calendar& calendar);

/// The kept copy of a download: nothing while keeping downloads is off; with it on, a failed
/// outcome saying that keeping downloads is not available on this system yet (never a silent
/// nothing the person would read as a kept copy).
std::optional<KeptDownloadOutcome> keepDownload(const UpdatePreferences& preferences);

}  // namespace engine_operations

}  // namespace quellmark
