#include "QuellmarkCore/askpass/HomebrewAskpassSocket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace quellmark {

std::optional<sockaddr_un> HomebrewAskpassSocket::address(std::string_view path) {
    sockaddr_un address{};
    static_assert(sizeof(address.sun_path) > 103);
    if (path.empty() || path.size() > 103 || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

std::optional<int> HomebrewAskpassSocket::connect(std::string_view path) {
    const auto target = address(path);
    if (!target) {
        return std::nullopt;
    }
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return std::nullopt;
    }
    int result = 0;
    do {
        result =
            ::connect(descriptor, reinterpret_cast<const sockaddr*>(&*target), sizeof(*target));
    } while (result != 0 && errno == EINTR);
    if (result != 0 || !configure(descriptor)) {
        ::close(descriptor);
        return std::nullopt;
    }
    return descriptor;
}

bool HomebrewAskpassSocket::configure(int descriptor) {
    // Linux has no per-socket switch for SIGPIPE: every write here sends with MSG_NOSIGNAL.
    if (::fcntl(descriptor, F_SETFD, FD_CLOEXEC) != 0) {
        return false;
    }
    const int flags = ::fcntl(descriptor, F_GETFL);
    return flags >= 0 && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

std::optional<AskpassPeerToken> HomebrewAskpassSocket::peerToken(int descriptor) {
    const auto peer = LocalSocketPeer::of(descriptor);
    if (!peer) {
        return std::nullopt;
    }
    return AskpassPeerToken{peer->pid, peer->uid, peer->startTicks, peer->executable};
}

double HomebrewAskpassSocket::now() {
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

bool HomebrewAskpassSocket::wait(int descriptor, short events, double deadline) {
    while (true) {
        const double remaining = deadline - now();
        if (!(remaining > 0)) {
            return false;
        }
        const int milliseconds = static_cast<int>(std::ceil(std::min(remaining * 1000, 1000.0)));
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, milliseconds);
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

std::optional<std::vector<std::uint8_t>> HomebrewAskpassSocket::readExactly(int descriptor,
                                                                            std::size_t count,
                                                                            double deadline) {
    std::vector<std::uint8_t> bytes(count, 0);
    if (count == 0) {
        return bytes;
    }
    if (!readExactly(descriptor, std::span<std::uint8_t>(bytes), deadline)) {
        return std::nullopt;
    }
    return bytes;
}

bool HomebrewAskpassSocket::readExactly(int descriptor, std::span<std::uint8_t> buffer,
                                        double deadline) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return false;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait(descriptor, POLLIN, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool HomebrewAskpassSocket::writeAll(int descriptor, std::span<const std::uint8_t> bytes,
                                     double deadline) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t sent =
            ::send(descriptor, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
        } else if (sent == 0) {
            return false;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait(descriptor, POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

bool HomebrewAskpassCodeCheck::process(const AskpassPeerToken& token,
                                       const std::filesystem::path& expectedExecutable) {
    LocalSocketPeer peer;
    peer.uid = token.effectiveUser;
    peer.pid = token.pid;
    peer.startTicks = token.startTicks;
    peer.executable = token.executable;
    return LocalSocketPeer::judge(peer, ::geteuid(), expectedExecutable) ==
           LocalSocketPeer::Verdict::accepted;
}

}  // namespace quellmark
