#pragma once
// The one way Quellmark runs external programs (brew, mas, docker, 7z, the tools at their
// configured paths).
//
// The program is started directly — no shell, no PATH search — as the leader of a new process
// group, with stdin from /dev/null, default signal handling, an empty signal mask and no inherited
// descriptor but 0, 1 and 2. Its output is read through non-blocking pipes in passes of at most
// 20 ms; only the newest `outputLimit` bytes of each stream are kept and decoded as UTF-8 (bad
// bytes become U+FFFD). A run that must end (cancelled, timed out, stalled) sends SIGTERM to the
// group and SIGKILL 0.2 s later; a child that survives SIGKILL is handed to a background reaper
// 5.2 s after SIGTERM so the caller is never held longer.
//
// A result comes back only after the child was reaped and both pipes reached end of file (a
// grandchild that keeps stdout open keeps the run going until it closes it or a limit fires).
// A non-zero exit status is a result, not an error.
//
// Thread contract: stateless; call from any worker thread, as many runs at once as you like. Each
// call blocks its thread for the whole run, so never call it from the UI thread. The request's
// probe and observer are called on the calling thread.
//
// Errors: `CancelledError` (stop requested / `isCancelled` answered true; before the start nothing
// is started), `CommandExecutionError` (timedOut / stalled, after the group was ended), and
// `PosixError` (a pipe could not be made, a zero byte in an argument or environment entry gives
// EINVAL, the program could not be started: "Quellmark could not run <path>: <reason>").

#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"
#include "QuellmarkCore/process/PosixError.hpp"

#include <functional>
#include <stop_token>

namespace quellmark {

class SystemCommandExecutor {
  public:
    /// Runs `request` on the calling thread; a stop requested on `stop` ends the run (the group is
    /// signalled and the child reaped) and throws `CancelledError`. A stop requested before the
    /// call starts nothing.
    static CommandResult run(const CommandRequest& request, std::stop_token stop = {});
};

}  // namespace quellmark
