#pragma once
// The applications running on this machine, read from /proc: each process whose executable lies
// in an application bundle's "Contents/MacOS" folder, with that bundle. What a process table
// cannot say here (a bundle identifier registered with a window server, activation state) is not
// offered; callers read the bundle itself.
//
// Processes come and go while the table is read; one that vanishes or whose executable cannot be
// read (another user's, a kernel thread) is simply left out.
//
// Thread contract: free functions without state; any thread.

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <vector>

namespace quellmark {

struct RunningApplication {
    pid_t pid = 0;
    std::filesystem::path executable;
    std::filesystem::path bundle;  // the ".app" folder holding the executable

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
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

}  // namespace running_applications

}  // namespace quellmark
