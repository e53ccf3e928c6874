#pragma once
// A stand-in for an external program: a small /bin/sh script written into a folder.
//
// Each call appends its arguments to a log beside the script (`calls()` reads it back), prints
// the scripted stdout and stderr, runs a scripted shell text if any, waits or hangs if asked, and
// exits with the scripted status.
// Without scenarios every call gets the default behaviour; once scenarios exist, the first whose
// pattern matches answers and an unmatched call exits 97 with a message on stderr.
//
// Threads: configure from the test thread; the script may run concurrently from any number of
// processes (each log record is one append). Every change rewrites the script atomically.

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/ShellWord.hpp"

namespace quellmark::testing {

class FakeTool {
  public:
    /// What one call does: stdout, then stderr, then the wait, then the exit.
    struct Behaviour {
        std::string out{};
        std::string err{};
        int exitCode = 0;
        std::chrono::milliseconds delay{0};
        bool hang = false;     // never exits on its own
        std::string script{};  // /bin/sh text run after the output, with the call's "$@"
    };

    class Scenario {
      public:
        Scenario& out(std::string bytes);
        Scenario& err(std::string bytes);
        Scenario& exitCode(int code);
        Scenario& delay(std::chrono::milliseconds wait);
        Scenario& hang();
        /// Runs this /bin/sh text after the output (the call's arguments are "$@"); it may end
        /// the call with its own `exit`. For tools whose answer depends on the call.
        Scenario& runs(std::string shell);
        /// Sets the whole answer at once.
        Scenario& answer(Behaviour behaviour);

      private:
        friend class FakeTool;
        enum class Kind { glob, exact };
        Scenario(FakeTool& tool, Kind kind) : tool_(&tool), kind_(kind) {}
        FakeTool* tool_;
        Kind kind_;
        std::string glob_;
        std::vector<std::string> argv_;
        Behaviour behaviour_;
    };

    /// Writes `<folder>/<name>` (creating the folder) with the default behaviour: exit 0, silent.
    FakeTool(const std::filesystem::path& folder, std::string name);
    FakeTool(const FakeTool&) = delete;
    FakeTool& operator=(const FakeTool&) = delete;

    // The default behaviour.
    FakeTool& out(std::string bytes);
    FakeTool& err(std::string bytes);
    FakeTool& exitCode(int code);
    FakeTool& delay(std::chrono::milliseconds wait);
    FakeTool& hang();
    /// The tool ignores SIGTERM (it then only ends on SIGKILL or by itself).
    FakeTool& ignoreSigterm();

    /// A scenario for calls whose arguments, joined by single spaces, match `pattern`: `*` is any
    /// text, `?` one character, everything else literal ("upgrade --cask *").
    Scenario& whenGlob(std::string pattern);
    /// A scenario for calls with exactly these arguments (argv[1...]).
    Scenario& whenArgs(std::vector<std::string> arguments);
    /// Drops every scenario (references to them dangle); calls get the default behaviour again.
    FakeTool& clearScenarios();

    const std::filesystem::path& path() const noexcept { return path_; }
    const std::filesystem::path& folder() const noexcept { return folder_; }
    /// The arguments (without argv[0]) of every call so far, in order.
    std::vector<std::vector<std::string>> calls() const;
    void clearCalls() const;

  private:
    void write();

    std::filesystem::path folder_;
    std::string name_;
    std::filesystem::path path_;
    std::filesystem::path dataFolder_;
    Behaviour default_;
    bool ignoreSigterm_ = false;
    std::deque<Scenario> scenarios_;
};

/// A named pipe that a fake tool writes one line to once it is running. `wait()` blocks until it
/// has (opening a pipe for reading waits for its writer), so a test learns that a child started
/// without polling or sleeping.
class ToolSignal {
  public:
    /// Makes the pipe at `path`; throws when it cannot.
    explicit ToolSignal(std::filesystem::path path);
    const std::filesystem::path& path() const { return path_; }
    /// The first line the tool wrote.
    std::string wait() const;

  private:
    std::filesystem::path path_;
};

/// Blocks until process `pid` has ended (a zombie counts as ended), told by the kernel through a
/// process file descriptor rather than by looking again and again. True when it ended (or was
/// already gone); false only after `bound`, when something is broken.
bool waitUntilEnded(pid_t pid, std::chrono::milliseconds bound = std::chrono::minutes(1));

/// The first line of `signal` read as a process id (0 when it is not one): for tools that write
/// the pid of a child they started into a `ToolSignal`.
pid_t waitForPid(const ToolSignal& signal);

}  // namespace quellmark::testing
