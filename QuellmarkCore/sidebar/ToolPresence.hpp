#pragma once
// Whether a command-line tool is installed where the sidebar looks for it: the first candidate
// location that holds an executable file answers. The sidebar asks on every redraw, so nothing is
// cached. The candidate lists are the tools' usual places, inside the platform root.
// Thread contract: pure functions over the file system; any thread.

#include <filesystem>
#include <functional>
#include <vector>

namespace quellmark::tool_presence {

using ExecutableTest = std::function<bool(const std::filesystem::path&)>;

/// A regular file (links followed) that this user may execute.
bool isExecutableFile(const std::filesystem::path& path);

/// True at the first candidate the test passes, in order; false for none or an empty list.
bool anyExecutable(const std::vector<std::filesystem::path>& candidates,
                   const ExecutableTest& isExecutable = isExecutableFile);

/// Where `brew` is looked for, in order.
std::vector<std::filesystem::path> brewCandidates();
/// Where a Docker client is looked for, in order (two of them in the user's home folder).
std::vector<std::filesystem::path> dockerCandidates();

}  // namespace quellmark::tool_presence
