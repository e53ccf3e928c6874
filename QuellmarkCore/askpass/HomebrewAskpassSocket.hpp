#pragma once
// The askpass exchange's socket toolkit, the same at both ends: the Unix-domain address,
// connecting, the mode of every askpass descriptor (close-on-exec, non-blocking; writes never
// raise SIGPIPE), exact reads and writes against a deadline, and who is at the other end.
//
// The peer's identity stands in for the kernel's audit token: its process id and effective user
// from SO_PEERCRED and its start from /proc (LocalSocketPeer, pinned by SO_PEERPIDFD where the
// kernel has it), with the executable read at the same time.
//
// Nothing here throws: a failure is nothing or false, and a failed `connect` leaves no descriptor
// open. Deadlines are seconds of the monotonic clock (`now`).
//
// Thread contract: static functions without state; any thread (they block up to their deadline).

#include <sys/types.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "QuellmarkCore/ipc/LocalSocketPeer.hpp"

namespace quellmark {

/// Who is at the other end of an askpass connection.
struct AskpassPeerToken {
    pid_t pid = 0;
    uid_t effectiveUser = 0;
    /// The process's start in clock ticks since boot: with the pid, this process and no later one.
    std::uint64_t startTicks = 0;
    /// Its executable as the kernel named it when the peer was read.
    std::optional<std::filesystem::path> executable;

    friend bool operator==(const AskpassPeerToken&, const AskpassPeerToken&) = default;
};

struct HomebrewAskpassSocket {
    HomebrewAskpassSocket() = delete;

    /// The address of `path`; nothing for an empty path or one past 103 bytes.
    static std::optional<sockaddr_un> address(std::string_view path);
    /// A connected descriptor in askpass mode; nothing on any failure.
    static std::optional<int> connect(std::string_view path);
    /// Close-on-exec and non-blocking; false when a step fails (the rest then undone).
    static bool configure(int descriptor);
    static std::optional<AskpassPeerToken> peerToken(int descriptor);
    static pid_t pid(const AskpassPeerToken& token) noexcept { return token.pid; }
    static uid_t effectiveUser(const AskpassPeerToken& token) noexcept {
        return token.effectiveUser;
    }
    /// Seconds of the monotonic clock: the clock of every askpass deadline.
    static double now();
    /// Whether `descriptor` became ready for `events` (POLLIN or POLLOUT) before `deadline`;
    /// never sleeps more than a second without reading the clock again.
    static bool wait(int descriptor, short events, double deadline);
    /// Exactly `count` bytes; nothing when the peer closes first, the deadline passes or a read
    /// fails. A count of 0 gives no bytes at once.
    static std::optional<std::vector<std::uint8_t>> readExactly(int descriptor, std::size_t count,
                                                                double deadline);
    /// Fills the whole of `buffer` (an empty one at once).
    static bool readExactly(int descriptor, std::span<std::uint8_t> buffer, double deadline);
    /// Writes every byte (none at once); a closed peer fails the write instead of signalling.
    static bool writeAll(int descriptor, std::span<const std::uint8_t> bytes, double deadline);
};

/// Whether the process of a token runs the expected program: its executable is exactly
/// `expectedExecutable` (a replaced binary reads as deleted and fails) and it runs as this
/// process's effective user.
struct HomebrewAskpassCodeCheck {
    HomebrewAskpassCodeCheck() = delete;

    static bool process(const AskpassPeerToken& token,
                        const std::filesystem::path& expectedExecutable);
};

}  // namespace quellmark
