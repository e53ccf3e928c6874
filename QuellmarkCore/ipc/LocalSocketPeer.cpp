#include "QuellmarkCore/ipc/LocalSocketPeer.hpp"

#include "QuellmarkCore/ipc/ProcessStat.hpp"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77  // Linux 6.5; older headers lack it
#endif

namespace quellmark {

namespace {

// The peer's process descriptor, closed on leaving; -1 where the kernel has none to give.
class PeerProcessHandle {
  public:
    explicit PeerProcessHandle(int socket) {
        int descriptor = -1;
        socklen_t length = sizeof(descriptor);
        if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &descriptor, &length) == 0 &&
            length == sizeof(descriptor)) {
            fd_ = descriptor;
        }
    }
    ~PeerProcessHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PeerProcessHandle(const PeerProcessHandle&) = delete;
    PeerProcessHandle& operator=(const PeerProcessHandle&) = delete;

    bool held() const noexcept { return fd_ >= 0; }
    /// The process is still running: a signal 0 through the descriptor reaches it.
    bool alive() const { return ::syscall(SYS_pidfd_send_signal, fd_, 0, nullptr, 0) == 0; }

  private:
    int fd_ = -1;
};

}  // namespace

std::optional<LocalSocketPeer> LocalSocketPeer::of(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials) || credentials.pid <= 0) {
        return std::nullopt;
    }
    const PeerProcessHandle handle(socket);
    LocalSocketPeer peer;
    peer.uid = credentials.uid;
    peer.pid = credentials.pid;
    peer.pinned = handle.held();
    const auto stat = ProcessStat::read("/proc", credentials.pid);
    if (!stat || !stat->isAlive()) {
        return std::nullopt;
    }
    peer.startTicks = stat->startTicks;
    std::error_code error;
    auto executable =
        std::filesystem::read_symlink("/proc/" + std::to_string(credentials.pid) + "/exe", error);
    if (!error) {
        peer.executable = std::move(executable);
    }
    // Alive after the reads: the pid named the peer all along, since a process that ended
    // cannot come back.
    if (peer.pinned && !handle.alive()) {
        return std::nullopt;
    }
    return peer;
}

LocalSocketPeer::Verdict LocalSocketPeer::check(int socket, uid_t expectedUid,
                                                const std::filesystem::path& expectedExecutable) {
    return judge(of(socket), expectedUid, expectedExecutable);
}

LocalSocketPeer::Verdict LocalSocketPeer::judge(const std::optional<LocalSocketPeer>& peer,
                                                uid_t expectedUid,
                                                const std::filesystem::path& expectedExecutable) {
    if (!peer) {
        return Verdict::noCredentials;
    }
    if (peer->uid != expectedUid) {
        return Verdict::wrongUser;
    }
    std::error_code error;
    const auto expected = expectedExecutable.empty()
                              ? std::filesystem::path()
                              : std::filesystem::canonical(expectedExecutable, error);
    if (error || expected.empty() || !peer->executable || *peer->executable != expected) {
        return Verdict::wrongProgram;
    }
    return Verdict::accepted;
}

}  // namespace quellmark
