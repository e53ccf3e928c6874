// The askpass socket toolkit over real Unix-domain sockets: addresses, connecting, the mode of a
// descriptor, exact reads and writes against a deadline, and the two ends checking each other
// (a forked child as the askpass program).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuellmarkCore/askpass/HomebrewAskpassSocket.hpp"
#include "QuellmarkCore/askpass/HomebrewAskpassWire.hpp"
#include "QuellmarkCore/ipc/ProcessStat.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Socket = HomebrewAskpassSocket;

// A connected pair of askpass descriptors, closed on leaving.
struct AskpassPair {
    int ends[2] = {-1, -1};
    AskpassPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0 || !Socket::configure(ends[0]) ||
            !Socket::configure(ends[1])) {
            throw std::runtime_error("no socket pair");
        }
    }
    ~AskpassPair() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int which) {
        if (ends[which] >= 0) {
            ::close(ends[which]);
            ends[which] = -1;
        }
    }
};

// A listening socket made the way the broker makes it, closed on leaving.
struct AskpassListener {
    int fd = -1;
    explicit AskpassListener(const std::string& path) {
        const auto address = Socket::address(path);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!address || fd < 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
            ::listen(fd, 1) != 0) {
            throw std::runtime_error("cannot listen at " + path);
        }
    }
    ~AskpassListener() { ::close(fd); }
};

std::size_t askpassOpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

bool askpassModeHolds(int fd) {
    return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 && (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

std::span<const std::uint8_t> askpassText(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(AskpassSocketAddress, HoldsPathsUpTo103Bytes) {
    const auto fits = Socket::address("/" + std::string(102, 'p'));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->sun_family, AF_UNIX);
    EXPECT_EQ(std::string(fits->sun_path), "/" + std::string(102, 'p'));
    EXPECT_EQ(Socket::address("/" + std::string(103, 'p')), std::nullopt);
    EXPECT_EQ(Socket::address(""), std::nullopt);
    EXPECT_EQ(Socket::address(std::string("/a\0b", 4)), std::nullopt);
}

TEST(AskpassSocketConnect, GivesAConfiguredDescriptorOrNothingAndLeaksNone) {
    testing::TempDir dir;
    const std::string path = (dir / "broker").string();
    const auto before = askpassOpenDescriptors();
    EXPECT_EQ(Socket::connect(path), std::nullopt);
    EXPECT_EQ(Socket::connect((dir / std::string(120, 'l')).string()), std::nullopt);
    EXPECT_EQ(askpassOpenDescriptors(), before);

    AskpassListener listener(path);
    const auto connected = Socket::connect(path);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(askpassModeHolds(*connected));
    ::close(*connected);

    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_FALSE(askpassModeHolds(ends[0]));
    EXPECT_TRUE(Socket::configure(ends[0]));
    EXPECT_TRUE(askpassModeHolds(ends[0]));
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_FALSE(Socket::configure(ends[0]));  // closed
}

TEST(AskpassSocketTransfer, ReadsExactCountsAcrossPiecesAndFailsOnAnEarlyClose) {
    AskpassPair pair;
    const double deadline = Socket::now() + 60;
    ASSERT_TRUE(Socket::writeAll(pair.ends[0], askpassText("QUELL"), deadline));
    ASSERT_TRUE(Socket::writeAll(pair.ends[0], askpassText("MARK"), deadline));
    EXPECT_EQ(Socket::readExactly(pair.ends[1], 9, deadline),
              (std::vector<std::uint8_t>{'Q', 'U', 'E', 'L', 'L', 'M', 'A', 'R', 'K'}));
    EXPECT_TRUE(Socket::writeAll(pair.ends[0], {}, deadline));
    EXPECT_EQ(Socket::readExactly(-1, 0, deadline), std::vector<std::uint8_t>{});
    EXPECT_TRUE(Socket::readExactly(-1, std::span<std::uint8_t>(), deadline));

    ASSERT_TRUE(Socket::writeAll(pair.ends[0], askpassText("abc"), deadline));
    pair.closeEnd(0);
    EXPECT_EQ(Socket::readExactly(pair.ends[1], 4, deadline), std::nullopt);
    // A closed peer fails the write; no SIGPIPE ends this process.
    EXPECT_FALSE(Socket::writeAll(pair.ends[1], askpassText("late"), deadline));
}

TEST(AskpassSocketTransfer, ASilentPeerFailsAReadAtItsDeadlineNotBefore) {
    AskpassPair pair;
    EXPECT_FALSE(Socket::wait(pair.ends[1], POLLIN, Socket::now() - 1));
    EXPECT_EQ(Socket::readExactly(pair.ends[1], 1, Socket::now() - 1), std::nullopt);

    const double deadline = Socket::now() + 0.05;
    EXPECT_EQ(Socket::readExactly(pair.ends[1], 1, deadline), std::nullopt);
    EXPECT_GE(Socket::now(), deadline);

    // A writer facing a full buffer waits for room until its deadline.
    const std::string big(1 << 22, 'w');
    EXPECT_FALSE(Socket::writeAll(pair.ends[0], askpassText(big), Socket::now() + 0.05));
}

// The askpass program's side in a child: connects, checks that the server runs
// `expectedServer`, sends a request and reads a one-byte reply. Exit 0 when all held.
pid_t askpassClientChild(const std::string& path, const std::filesystem::path& expectedServer) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    const auto fd = Socket::connect(path);
    if (!fd) {
        ::_exit(2);
    }
    const auto server = Socket::peerToken(*fd);
    if (!server || !HomebrewAskpassCodeCheck::process(*server, expectedServer)) {
        ::_exit(3);
    }
    const double deadline = Socket::now() + HomebrewAskpassWire::timeout;
    const auto request = HomebrewAskpassWire::encodeRequest("Password:");
    if (!Socket::writeAll(*fd, request, deadline)) {
        ::_exit(4);
    }
    const auto reply = Socket::readExactly(*fd, 1, deadline);
    if (!reply || HomebrewAskpassWire::replyStatus(reply->front()) !=
                      HomebrewAskpassWire::ReplyStatus::deny) {
        ::_exit(5);
    }
    ::_exit(0);
}

int askpassChildStatus(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(AskpassPeerIdentity, EachEndChecksTheOthersUserProgramAndStart) {
    testing::TempDir dir;
    const std::string path = (dir / "broker").string();
    AskpassListener listener(path);
    const auto self = std::filesystem::canonical("/proc/self/exe");

    const pid_t child = askpassClientChild(path, self);
    ASSERT_GT(child, 0);
    const int connection = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(Socket::configure(connection));

    const auto token = Socket::peerToken(connection);
    ASSERT_TRUE(token);
    EXPECT_EQ(Socket::pid(*token), child);
    EXPECT_EQ(Socket::effectiveUser(*token), ::geteuid());
    const auto stat = ProcessStat::read("/proc", child);
    ASSERT_TRUE(stat);
    EXPECT_EQ(token->startTicks, stat->startTicks);
    EXPECT_TRUE(HomebrewAskpassCodeCheck::process(*token, self));
    EXPECT_FALSE(HomebrewAskpassCodeCheck::process(*token, "/bin/sh"));
    EXPECT_FALSE(HomebrewAskpassCodeCheck::process(*token, ""));
    auto otherUser = *token;
    otherUser.effectiveUser = ::geteuid() + 1;
    EXPECT_FALSE(HomebrewAskpassCodeCheck::process(otherUser, self));
    auto replaced = *token;
    replaced.executable = self.string() + " (deleted)";
    EXPECT_FALSE(HomebrewAskpassCodeCheck::process(replaced, self));

    const double deadline = Socket::now() + HomebrewAskpassWire::timeout;
    const auto header =
        Socket::readExactly(connection, HomebrewAskpassWire::requestHeaderLength, deadline);
    ASSERT_TRUE(header);
    const auto length = HomebrewAskpassWire::requestPayloadLength(*header);
    ASSERT_TRUE(length);
    const auto payload = Socket::readExactly(connection, *length, deadline);
    ASSERT_TRUE(payload);
    EXPECT_EQ(HomebrewAskpassWire::decodePrompt(*payload), "Password:");
    const std::uint8_t deny = HomebrewAskpassWire::denyReply;
    EXPECT_TRUE(Socket::writeAll(connection, std::span(&deny, 1), deadline));
    EXPECT_EQ(askpassChildStatus(child), 0);
    ::close(connection);

    // A client that expects another server program gives up before it sends anything.
    const pid_t doubting = askpassClientChild(path, "/bin/sh");
    ASSERT_GT(doubting, 0);
    const int second = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(second, 0);
    EXPECT_EQ(askpassChildStatus(doubting), 3);
    ::close(second);
}

}  // namespace
}  // namespace quellmark
