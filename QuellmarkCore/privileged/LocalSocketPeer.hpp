#pragma once
// Who is at the other end of a connected Unix-domain socket, and whether that is the one program
// this side may talk to: the kernel's peer credentials (SO_PEERCRED) give the user id and the
// process id; the process's executable (/proc/<pid>/exe) must be exactly the installed binary.
// A binary replaced on disk while running reads as "(deleted)" and is refused.
//
// Thread contract: pure reads of the kernel's answers; any thread.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace quellmark {

struct LocalSocketPeer {
    uid_t uid = 0;
    pid_t pid = 0;
    /// The peer's executable as the kernel names it; nothing when it cannot be read.
    std::optional<std::filesystem::path> executable;

    enum class Verdict { accepted, noCredentials, wrongUser, wrongProgram };

    /// The peer of a connected socket; nothing when the kernel gives no credentials.
    static std::optional<LocalSocketPeer> of(int socket);
    /// Whether the peer of `socket` runs as `expectedUid` and runs `expectedExecutable`.
    static Verdict check(int socket, uid_t expectedUid,
                         const std::filesystem::path& expectedExecutable);
};

}  // namespace quellmark
