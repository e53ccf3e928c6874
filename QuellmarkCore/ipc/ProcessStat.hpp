#pragma once
// What /proc/<pid>/stat says about a process: its state, its parent and when it started (in clock
// ticks since boot). The pid with the start tells a process from a later one given the same pid.
//
// Thread contract: reads of the kernel's files; any thread.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quellmark {

struct ProcessStat {
    char state = '?';
    pid_t parent = 0;
    std::uint64_t startTicks = 0;  // field 22

    /// The stat file of `pid` under `procRoot` ("/proc" but in tests); nothing when it cannot be
    /// read or does not hold these fields.
    static std::optional<ProcessStat> read(const std::filesystem::path& procRoot, pid_t pid);
    /// The fields of a stat file's text.
    static std::optional<ProcessStat> parse(std::string_view text);

    /// A zombie or a dead task has ended; only its parent's wait is missing.
    bool isAlive() const noexcept { return state != 'Z' && state != 'X' && state != 'x'; }

    friend bool operator==(const ProcessStat&, const ProcessStat&) = default;
};

}  // namespace quellmark
