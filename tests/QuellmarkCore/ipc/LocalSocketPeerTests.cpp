// The peer of a local socket as the kernel tells it (a forked child connecting to a real listening
// socket), and the fields of a process's stat file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "QuellmarkCore/ipc/LocalSocketPeer.hpp"
#include "QuellmarkCore/ipc/ProcessStat.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

// A listening socket at `path`, closed on leaving.
class PeerListener {
  public:
    explicit PeerListener(const std::filesystem::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 1) != 0) {
            throw std::runtime_error("cannot listen at " + path.string());
        }
    }
    ~PeerListener() { ::close(fd_); }
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

// A child that connects to `socketPath`, then waits for its connection to close (or, with
// `leaveAtOnce`, ends as soon as it is connected).
pid_t peerChildConnecting(const std::filesystem::path& socketPath, bool leaveAtOnce) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::_exit(2);
        }
        if (!leaveAtOnce) {
            char byte = 0;
            [[maybe_unused]] auto ignored = ::read(fd, &byte, 1);
        }
        ::_exit(0);
    }
    return pid;
}

bool peerChildEndedWell(pid_t child) {
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(LocalSocketPeerCheck, ReadsTheConnectingProcessAndJudgesItsUserAndProgram) {
    testing::TempDir dir;
    PeerListener listener(dir / "installer.sock");
    const pid_t child = peerChildConnecting(dir / "installer.sock", false);
    ASSERT_GT(child, 0);
    const int connection = ::accept(listener.fd(), nullptr, nullptr);
    ASSERT_GE(connection, 0);

    const auto self = std::filesystem::canonical("/proc/self/exe");
    const auto peer = LocalSocketPeer::of(connection);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, child);
    EXPECT_EQ(peer->uid, ::geteuid());
    EXPECT_EQ(peer->executable, self);
    const auto stat = ProcessStat::read("/proc", child);
    ASSERT_TRUE(stat);
    EXPECT_EQ(peer->startTicks, stat->startTicks);
    EXPECT_EQ(stat->parent, ::getpid());

    using Verdict = LocalSocketPeer::Verdict;
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), self), Verdict::accepted);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid() + 1, self), Verdict::wrongUser);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), "/bin/sh"), Verdict::wrongProgram);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), ""), Verdict::wrongProgram);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), dir / "missing"),
              Verdict::wrongProgram);
    // A peer whose binary was replaced on disk reads as deleted.
    auto replaced = *peer;
    replaced.executable = self.string() + " (deleted)";
    EXPECT_EQ(LocalSocketPeer::judge(replaced, ::getuid(), self), Verdict::wrongProgram);

    ::close(connection);
    EXPECT_TRUE(peerChildEndedWell(child));
    // Not a socket: no credentials.
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(LocalSocketPeer::check(file, ::getuid(), self), Verdict::noCredentials);
    ::close(file);
}

TEST(LocalSocketPeerCheck, APeerThatHasEndedIsNotRead) {
    // Its pid may already name another process.
    testing::TempDir dir;
    PeerListener listener(dir / "installer.sock");
    const pid_t child = peerChildConnecting(dir / "installer.sock", true);
    ASSERT_GT(child, 0);
    const int connection = ::accept(listener.fd(), nullptr, nullptr);
    ASSERT_GE(connection, 0);
    EXPECT_TRUE(peerChildEndedWell(child));

    EXPECT_FALSE(LocalSocketPeer::of(connection));
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), "/proc/self/exe"),
              LocalSocketPeer::Verdict::noCredentials);
    ::close(connection);
}

TEST(ProcessStatFields, CountFromTheCommandNamesLastParenthesis) {
    // Fields 5 to 21, then the start (field 22) and two more.
    std::string fillers;
    for (int field = 5; field <= 21; ++field) {
        fillers += " 0";
    }
    const auto line = [&](const std::string& head, const std::string& start) {
        return head + fillers + " " + start + " 4096 77";
    };
    struct Case {
        std::string text;
        std::optional<ProcessStat> expected;
    };
    const Case cases[] = {
        {line("42 (sleep) S 7", "123456"), ProcessStat{'S', 7, 123456}},
        {line("42 (a) b (c) Z 1", "123456"), ProcessStat{'Z', 1, 123456}},
        {line("42 (tab\tand space) R 9", "5") + "\n", ProcessStat{'R', 9, 5}},
        {line("42 sleep S 7", "123456"), std::nullopt},  // no command name
        {"42 (sleep) S 7 0 0 0", std::nullopt},          // cut short
        {line("42 (sleep) SS 7", "1"), std::nullopt},    // a state of two letters
        {line("42 (sleep) S x", "1"), std::nullopt},     // a parent that is no number
        {line("42 (sleep) S 7", "-5"), std::nullopt},    // a start that is no count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessStat::parse(c.text), c.expected) << c.text;
    }
    EXPECT_FALSE((ProcessStat{'Z', 1, 1}.isAlive()));
    EXPECT_TRUE((ProcessStat{'S', 1, 1}.isAlive()));

    const auto own = ProcessStat::read("/proc", ::getpid());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->parent, ::getppid());
    EXPECT_FALSE(ProcessStat::read("/proc", 0));
}

}  // namespace
}  // namespace quellmark
