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

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quellmark {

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
    /// `InstallInterruption::stopped` when the stop ended it (also while waiting for the turn),
    /// recording the first of these; any other executor error passes unchanged.
    CommandResult run(InstallChild child, const std::string& executable,
                      std::vector<std::string> arguments);

    /// Runs under `current` when there is one. Otherwise under a watch of its own: the standard
    /// limit at 0 bytes, the caller's `stop`, background precedence on the shared turn.
    static CommandResult run(ChildProcessWatch* current, InstallChild child,
                             const std::string& executable, std::vector<std::string> arguments,
                             std::stop_token stop);

    /// For work an install waits on (a restore's signature reading): `current` when there is
    /// one, else a fresh watch with install precedence, the standard limits at 0 bytes and the
    /// caller's `stop`, on the shared turn.
    template <class Body>
    static auto ahead(ChildProcessWatch* current, std::stop_token stop, Body&& body)
        -> decltype(body(std::declval<ChildProcessWatch&>())) {
        if (current != nullptr) {
            return body(*current);
        }
        ChildProcessWatch fresh(std::move(stop), sized(InstallLimits::standard(), 0),
                                VerificationTurn::Precedence::install, VerificationTurn::shared());
        return body(fresh);
    }

    /// The first interruption recorded, if any; never replaced once set.
    std::optional<InstallInterruption> interruption() const;

  private:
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
