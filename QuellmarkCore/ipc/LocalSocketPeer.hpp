#pragma once
// Who is at the other end of a connected Unix-domain socket, and whether that is the one program
// this side may talk to: the kernel's peer credentials (SO_PEERCRED) give the user id and the
// process id, /proc/<pid>/stat its start and /proc/<pid>/exe its executable, which must be
// exactly the installed binary. A binary replaced on disk while running reads as "(deleted)" and
// is refused.
//
// Where the kernel offers SO_PEERPIDFD, the peer is pinned by a process descriptor while its
// /proc files are read, and is read only when it is still alive afterwards, so a pid given to
// another process meanwhile is never read in its place. Without it the gap remains (see the
// README): a peer that ends at once and whose pid is reused before the read.
//
// Thread contract: pure reads of the kernel's answers; any thread.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quellmark {

struct LocalSocketPeer {
    uid_t uid = 0;
    pid_t pid = 0;
    /// When the peer process started, in clock ticks since boot; with `pid`, who it is.
    std::uint64_t startTicks = 0;
    /// The peer's executable as the kernel names it; nothing when it cannot be read.
    std::optional<std::filesystem::path> executable;
    /// Whether a process descriptor held the peer while it was read.
    bool pinned = false;

    enum class Verdict { accepted, noCredentials, wrongUser, wrongProgram };

    /// The peer of a connected socket; nothing when the kernel gives no credentials, its process
    /// cannot be read or has ended.
    static std::optional<LocalSocketPeer> of(int socket);
    /// Whether the peer of `socket` runs as `expectedUid` and runs `expectedExecutable`.
    static Verdict check(int socket, uid_t expectedUid,
                         const std::filesystem::path& expectedExecutable);
    /// Whether a peer read with `of` runs as `expectedUid` and runs `expectedExecutable` (an
    /// empty or missing path matches nothing).
    static Verdict judge(const std::optional<LocalSocketPeer>& peer, uid_t expectedUid,
                         const std::filesystem::path& expectedExecutable);
};

}  // namespace quellmark
