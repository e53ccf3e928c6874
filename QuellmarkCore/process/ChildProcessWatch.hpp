#pragma once
// Runs the tools of an install or an install check (copies, code-signature and Gatekeeper tools)
// under a time limit per kind of child, a stop, and the verification turn; remembers the first
// interruption so a cut-short install can say why in one sentence.
//
// A watch is passed down explicitly to the code that runs tools. Code that has none still runs
// bounded and stoppable: the static `run` uses the standard limits and the caller's stop token.
//
// Thread contract: `run` may be called from several threads at once; each call blocks its thread
// for the tool's whole life. The mutex guards only the first interruption and is never held while
// a tool runs or waits for the turn.

#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"
#include "QuellmarkCore/process/VerificationTurn.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace quellmark {

class ChildProcessWatch;

/// What an `untilStopped` body returns: `body(watch, stop)` when it takes its task's stop token,
/// else `body(watch)`.
template <class Body>
using UntilStoppedResult =
    typename std::conditional_t<std::is_invocable_v<Body&, ChildProcessWatch&, std::stop_token>,
                                std::invoke_result<Body&, ChildProcessWatch&, std::stop_token>,
                                std::invoke_result<Body&, ChildProcessWatch&>>::type;

class ChildProcessWatch {
  public:
    using Limit = std::function<double(InstallChild)>;
    using Execute = std::function<CommandResult(const CommandRequest&, std::stop_token)>;

    /// Bytes kept of each output stream of a watched child.
    static constexpr std::int64_t kOutputLimit = 65'536;

    /// `limit` gives each child's limit in seconds (infinity: no time limit); `stop` reaches the
    /// tool while it waits for the turn and while it runs. `execute` defaults to
    /// `SystemCommandExecutor::run`.
    ChildProcessWatch(std::stop_token stop, Limit limit, VerificationTurn::Precedence precedence,
                      VerificationTurn& turn, Execute execute = {});

    /// `limits` at a fixed size in bytes (an installer measures its bundles once, up front).
    static Limit sized(InstallLimits limits, std::int64_t bytes);
    /// `limits` at the largest allocated size of `bundles` (0 for none), measured once, when a
    /// child first asks for its limit; a second asker waits for that measurement.
    static Limit sizedTo(InstallLimits limits, std::vector<std::filesystem::path> bundles);

    /// Runs `executable` (an absolute path) as `child`. Returns the result whatever its exit
    /// status. Throws `InstallInterruption::overran` when the child ran past its limit and
    /// `InstallInterruption::stopped` when a stop ended it (also while waiting for the turn),
    /// recording the first of these; any other executor error passes unchanged. `alsoStop` (a
    /// caller's own token) ends the child as the watch's stop does. Each stream keeps the newest
    /// `outputLimit` bytes.
    CommandResult run(InstallChild child, const std::string& executable,
                      std::vector<std::string> arguments, std::stop_token alsoStop = {},
                      std::int64_t outputLimit = kOutputLimit);

    /// Runs under `current` when there is one (the caller's `stop` counts too). Otherwise under a
    /// watch of its own: the standard limit at 0 bytes, the caller's `stop`, background
    /// precedence on the shared turn. A tool is never run unbounded or beyond a stop's reach.
    static CommandResult run(ChildProcessWatch* current, InstallChild child,
                             const std::string& executable, std::vector<std::string> arguments,
                             std::stop_token stop, std::int64_t outputLimit = kOutputLimit);

    /// Runs `body` with `current` when there is one, else with a fresh watch for work an install
    /// waits on: install precedence on the shared turn, `limit` and the caller's `stop`. The
    /// watch is handed to the body, which passes it on to every tool it starts.
    template <class Body>
    static auto during(ChildProcessWatch* current, Limit limit, std::stop_token stop, Body&& body)
        -> decltype(body(std::declval<ChildProcessWatch&>())) {
        if (current != nullptr) {
            return body(*current);
        }
        ChildProcessWatch fresh(std::move(stop), std::move(limit),
                                VerificationTurn::Precedence::install, VerificationTurn::shared());
        return body(fresh);
    }

    /// For work an install waits on (a restore's signature reading): `during` with the standard
    /// limits at 0 bytes.
    template <class Body>
    static auto ahead(ChildProcessWatch* current, std::stop_token stop, Body&& body)
        -> decltype(body(std::declval<ChildProcessWatch&>())) {
        return during(current, sized(InstallLimits::standard(), 0), std::move(stop),
                      std::forward<Body>(body));
    }

    /// Runs `body(watch)` on `queue` under a watch of its own (background precedence on `turn`,
    /// `limits` at the byte count `bytes` gives each time a limit is needed, its own
    /// `InstallStop`) and waits for it. A stop on the caller's `stop` requests that install stop,
    /// so the running tool is ended, and releases the caller at once with `CancelledError`, even
    /// while the tool is still being ended; the late result is dropped. A body stopped before it
    /// started never runs. When one of the body's children overran, the call throws that
    /// `InstallInterruption` even if the body returned; a recorded stop gives `CancelledError`.
    /// The body and `bytes` run on a worker and may outlive the call: capture by value. A body
    /// that also waits on something other than its tools takes its task's stop token as a second
    /// argument; the pool requests it when the caller's stop is requested.
    template <class Body>
    static auto untilStopped(TaskPool& queue, InstallLimits limits,
                             std::function<std::int64_t()> bytes, VerificationTurn& turn,
                             std::stop_token stop, Body body) -> UntilStoppedResult<Body> {
        auto bytesFunction = std::make_shared<std::function<std::int64_t()>>(std::move(bytes));
        return untilStoppedUnder(
            queue,
            [limits = std::move(limits), bytesFunction](InstallChild child) {
                return limits.seconds(child, (*bytesFunction)());
            },
            turn, std::move(stop), std::move(body));
    }

    /// `untilStopped` with the standard limits at the largest allocated size of `sizedTo` (0 for
    /// none, measured once, on the first limit asked) on the shared turn.
    template <class Body>
    static auto untilStopped(TaskPool& queue, std::vector<std::filesystem::path> sizedTo,
                             std::stop_token stop, Body body) -> UntilStoppedResult<Body> {
        return untilStoppedUnder(queue, ChildProcessWatch::sizedTo(InstallLimits::standard(),
                                                                   std::move(sizedTo)),
                                 VerificationTurn::shared(), std::move(stop), std::move(body));
    }

    /// The child's limit in seconds as the watch gives it now (infinity: none).
    double limit(InstallChild child) const { return limit_(child); }
    VerificationTurn::Precedence precedence() const noexcept { return precedence_; }

    /// The first interruption recorded, if any; never replaced once set.
    std::optional<InstallInterruption> interruption() const;

  private:
    template <class Body>
    static auto untilStoppedUnder(TaskPool& queue, Limit limit, VerificationTurn& turn,
                                  std::stop_token stop, Body body) -> UntilStoppedResult<Body> {
        using Result = UntilStoppedResult<Body>;
        if (stop.stop_requested()) {
            throw CancelledError();  // nothing was submitted
        }
        auto installStop = std::make_shared<InstallStop>();
        auto watch = std::make_shared<ChildProcessWatch>(
            installStop->token(), std::move(limit), VerificationTurn::Precedence::background,
            turn);
        // Stops the tool early; the wait below ends on the same stop, whatever the tool does.
        std::stop_callback forward(stop, [installStop] { installStop->request(); });
        auto task = queue.submit(
            [watch, body = std::move(body)](std::stop_token token) mutable -> Result {
                if constexpr (std::is_invocable_v<Body&, ChildProcessWatch&, std::stop_token>) {
                    return body(*watch, std::move(token));
                } else {
                    return body(*watch);
                }
            },
            stop);
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<Result>) {
                task.waitUnlessStopped(stop);
            } else {
                value.emplace(task.waitUnlessStopped(stop));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Stop callbacks run in no promised order: the wait may end on the stop before `forward`
        // ran, and leaving this frame unregisters it. Passing the stop on here reaches the tool
        // whatever the order.
        if (stop.stop_requested()) {
            installStop->request();
        }
        settle(*watch, *installStop, stop, failure);
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*value);
        }
    }

    /// The outcome of an `untilStopped` call once its wait ended: throws the recorded overrun
    /// (unless the caller stopped), else `CancelledError` for a stop, else `failure` unchanged.
    /// Returns only when the body's value stands.
    static void settle(const ChildProcessWatch& watch, const InstallStop& installStop,
                       const std::stop_token& callerStop, std::exception_ptr failure);

    InstallInterruption record(InstallInterruption interruption);

    std::stop_token stop_;
    Limit limit_;
    VerificationTurn* turn_;
    VerificationTurn::Precedence precedence_;
    Execute execute_;
    mutable std::mutex mutex_;
    std::optional<InstallInterruption> first_;
};

}  // namespace quellmark
