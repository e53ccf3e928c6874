#pragma once
// The applications running on this machine, read from /proc: each process whose executable lies
// in an application bundle's "Contents/MacOS" folder, with that bundle and the identity its
// Info.plist declares. What a process table cannot say here (a bundle identifier registered with a
// window server, activation state) is not offered; callers read the bundle itself.
//
// Processes come and go while the table is read; one that vanishes or whose executable cannot be
// read (another user's, a kernel thread, a zombie) is simply left out.
//
// Quitting sends signals to process ids, never to names, and only to a process that is still the
// one that was listed: the start time read when it was listed must match the one read again just
// before the signal (a process id freed and given to a new process is left alone). Process 0, 1,
// this program itself and other users' processes are never signalled.
//
// Thread contract: free functions without state; any thread.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct RunningApplication {
    pid_t pid = 0;
    std::filesystem::path executable{};
    std::filesystem::path bundle{};  // the ".app" folder holding the executable
    /// "CFBundleIdentifier" of the bundle's Info.plist, when it is a non-empty text.
    std::optional<std::string> bundleIdentifier{};
    /// When the process started (boot time plus its start in clock ticks; whole ticks only).
    std::chrono::system_clock::time_point launchDate{};
    /// The process's start in clock ticks since boot: with the pid, what tells this process from
    /// a later one that was given the same pid.
    std::uint64_t startTicks = 0;
    uid_t euid = 0;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

/// What became of a quit request.
enum class QuitSignal {
    sent,     // the signal was delivered to the listed process
    gone,     // the process has ended, or its pid now belongs to another process: nothing sent
    refused,  // pid 0 or 1, this program, or another user's process: never signalled
};

namespace running_applications {

/// The ".app" bundle whose "Contents/MacOS" folder holds `executable` (any depth below it), or
/// nothing when the path lies in no bundle.
std::optional<std::filesystem::path> enclosingBundle(const std::filesystem::path& executable);

/// The running process's application, or nothing when it has gone or runs from no bundle.
std::optional<RunningApplication> ofProcess(pid_t pid);

/// This program's own bundle, when it runs from one.
std::optional<std::filesystem::path> mainBundle();

/// Every process that runs from an application bundle, in process-id order.
std::vector<RunningApplication> list();

/// The running applications whose bundle declares this identifier, in process-id order.
std::vector<RunningApplication> withBundleIdentifier(std::string_view bundleIdentifier);

/// The running applications whose bundle path is, as text, exactly one of `bundlePaths` (no
/// standardising, no links resolved), in process-id order.
std::vector<RunningApplication> atBundlePaths(
    const std::set<std::string, std::less<>>& bundlePaths);

/// True while the listed process is still running as that same process (same pid and start).
bool isRunning(const RunningApplication& application);

/// Asks the application to quit: SIGTERM to its pid, after checking it is still that process.
QuitSignal quit(const RunningApplication& application);
/// Forces the application to quit: SIGKILL, with the same checks.
QuitSignal forceQuit(const RunningApplication& application);

/// The pids of the direct children of a process: from "<procRoot>/<pid>/task/*/children" where
/// the kernel offers that file, otherwise by the parent pid of every process in the table.
/// Ascending, without repeats; empty when the process has gone.
std::vector<pid_t> children(pid_t pid, const std::filesystem::path& procRoot = "/proc");

}  // namespace running_applications

}  // namespace quellmark
