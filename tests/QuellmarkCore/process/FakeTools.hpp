#pragma once
// Small /bin/sh programs written by the tests, and helpers to watch the processes they start.

#include "QuellmarkCore/process/CommandRequest.hpp"
#include "QuellmarkCore/process/CommandResult.hpp"
#include "tests/support/TempDir.hpp"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quellmark::testing {

/// Writes an executable `#!/bin/sh` script named `name` into `dir`.
inline std::filesystem::path writeScript(const TempDir& dir, std::string_view name,
                                         std::string_view body) {
    auto path = dir.write(name, "#!/bin/sh\n" + std::string(body) + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
    return path;
}

inline CommandRequest simpleRequest(std::filesystem::path executable,
                                    std::int64_t limit = CommandResult::defaultLimit,
                                    double timeout = 30) {
    return CommandRequest(std::move(executable), {}, {}, limit, timeout);
}

/// Seconds since `start` on the monotonic clock.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The process state letter from /proc/<pid>/stat ('Z' for a zombie), or 0 when it is gone.
inline char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

}  // namespace quellmark::testing
