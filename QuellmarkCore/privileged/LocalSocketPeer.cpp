#include "QuellmarkCore/privileged/LocalSocketPeer.hpp"

#include <sys/socket.h>

#include <string>
#include <system_error>

namespace quellmark {

std::optional<LocalSocketPeer> LocalSocketPeer::of(int socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials) || credentials.pid <= 0) {
        return std::nullopt;
    }
    LocalSocketPeer peer;
    peer.uid = credentials.uid;
    peer.pid = credentials.pid;
    std::error_code error;
    auto executable =
        std::filesystem::read_symlink("/proc/" + std::to_string(credentials.pid) + "/exe", error);
    if (!error) {
        peer.executable = std::move(executable);
    }
    return peer;
}

LocalSocketPeer::Verdict LocalSocketPeer::check(int socket, uid_t expectedUid,
                                                const std::filesystem::path& expectedExecutable) {
    const auto peer = of(socket);
    if (!peer) {
        return Verdict::noCredentials;
    }
    if (peer->uid != expectedUid) {
        return Verdict::wrongUser;
    }
    std::error_code error;
    const auto expected = std::filesystem::canonical(expectedExecutable, error);
    if (error || expectedExecutable.empty() || !peer->executable || *peer->executable != expected) {
        return Verdict::wrongProgram;
    }
    return Verdict::accepted;
}

}  // namespace quellmark
