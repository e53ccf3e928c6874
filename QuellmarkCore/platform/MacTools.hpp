#pragma once
// The macOS command-line tools Quellmark runs, where each one lives, and the one way to run them.
//
// Each tool has its macOS location(s); the table roots them under the platform root
// (`paths::rooted`) when it looks, so a fixture tree can hold the tools, and a configured override
// (an absolute path) replaces them. A tool is available when the path found is an executable
// regular file. Every run goes through `SystemCommandExecutor` with a time limit (the tool's
// generous default unless the caller gives one) and an output cap, no shell and no PATH search.
//
// An absent tool is a value, `ToolNotAvailable`, never an exception: callers tell "this system has
// no such tool" apart from a tool that failed. Failures of the run itself keep the executor's
// errors: `CommandExecutionError` (time limit), `PosixError` (could not start), `CancelledError`.
//
// Checking tools run through `runWatched` instead: under the caller's `ChildProcessWatch` or one
// of their own (see `WatchedToolRun`).
//
// Thread contract: a `MacTools` is immutable after construction; any member may be called from
// any worker thread, runs may overlap. `run` blocks its thread for the whole run.

#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmark {

enum class MacTool {
    codesign,
    spctl,
    pkgutil,
    installer,
    launchctl,
    lsregister,
    softwareupdate,
    sqlite3,
    mas,
    msupdate,
    osascript,  // runs root scripts behind the administrator password prompt
};

/// Every tool of the table, in declaration order.
std::span<const MacTool> allMacTools();
/// The tool's file name ("codesign"), for logs and texts.
std::string_view toolName(MacTool tool);
/// Where macOS keeps the tool, before rooting; the first that exists is used.
std::span<const std::string_view> macPaths(MacTool tool);
/// The time limit of a run whose caller gives none, in seconds.
double defaultTimeLimit(MacTool tool);
/// The environment variable that overrides the tool's path in `MacTools::live()`
/// ("QUELLMARK_TOOL_CODESIGN").
std::string overrideVariable(MacTool tool);

/// Why a tool gave no answer that could be used.
enum class UnknownReason {
    toolNotAvailable,  // no such tool on this system
    couldNotRun,       // it could not be started
    timedOut,          // it ran past its time limit and was ended
    unreadableOutput,  // it answered, but not in a form we know
};

/// The tool is not on this system (or not executable where the table says it is).
struct ToolNotAvailable {
    MacTool tool;
    /// The override, or the first rooted macOS location when none exists.
    std::filesystem::path lookedAt;

    /// "codesign is not available on this system."
    std::string sentence() const;

    friend bool operator==(const ToolNotAvailable&, const ToolNotAvailable&) = default;
};

/// What one run gives: the tool's result, or that it is not there.
using ToolOutcome = std::variant<CommandResult, ToolNotAvailable>;

struct ToolRunOptions {
    /// Nothing, zero, negative or non-finite takes the tool's default: a run is always bounded.
    std::optional<double> timeoutSeconds{};
    /// Bytes kept of each stream (the newest); negative takes `CommandResult::defaultLimit`.
    std::int64_t outputLimit = CommandResult::defaultLimit;
    /// Added to (or replacing entries of) this process's environment.
    std::map<std::string, std::string> environment{};
};

/// How a checking tool (codesign, pkgutil's signature checks, spctl) runs: always under a
/// `ChildProcessWatch`, so it is bounded, stoppable down to its process group and, as a
/// `signature` or `gatekeeper` child, takes its turn on the verification turn.
struct WatchedToolRun {
    InstallChild child = InstallChild::signature;
    /// The install's or check's watch (its limits, stop and precedence; the caller's stop counts
    /// too). Nothing: a watch of the run's own, background precedence on the shared turn.
    ChildProcessWatch* watch = nullptr;
    /// Only without a watch: the time limit in seconds. Nothing, zero, negative or non-finite
    /// take the child's standard limit at 0 bytes.
    std::optional<double> timeoutSeconds{};
    /// Bytes kept of each stream (the newest).
    std::int64_t outputLimit = ChildProcessWatch::kOutputLimit;
};

class MacTools {
  public:
    using Overrides = std::map<MacTool, std::filesystem::path>;

    /// The macOS locations rooted under the platform root, with `overrides` in their place.
    /// An override that is not an absolute path is ignored (and logged).
    explicit MacTools(Overrides overrides = {});

    /// The program's table: each tool's override comes from its environment variable when set.
    static MacTools live();

    /// The executable to run for `tool`, or nothing when it is not available here.
    std::optional<std::filesystem::path> locate(MacTool tool) const;

    /// Runs `tool` with `arguments` (a list; never a shell line). A stop requested on `stop` ends
    /// the run and throws `CancelledError`.
    ToolOutcome run(MacTool tool, std::vector<std::string> arguments,
                    const ToolRunOptions& options = {}, std::stop_token stop = {}) const;

    /// Runs `tool` as described by `how`. Throws `InstallInterruption` when the child ran past
    /// its limit or a stop ended it (the watch records the first), `PosixError` when it could not
    /// be started.
    ToolOutcome runWatched(MacTool tool, std::vector<std::string> arguments,
                           const WatchedToolRun& how, std::stop_token stop = {}) const;

    const Overrides& overrides() const noexcept { return overrides_; }

  private:
    /// Logs and answers that `tool` is not here.
    ToolNotAvailable absent(MacTool tool) const;

    Overrides overrides_;
};

}  // namespace quellmark
