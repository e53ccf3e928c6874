// The installer's names, delivery classification, who started a batch, whether the installer is
// current, and the local-socket peer rule (kernel credentials and the peer's executable).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "QuellmarkCore/privileged/LocalSocketPeer.hpp"
#include "QuellmarkCore/privileged/PrivilegedHelperIdentity.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

TEST(HelperIdentity, NamesDeriveFromTheBundleIdentifierAndTeam) {
    auto configuration = PrivilegedHelperConfiguration::standard();
    EXPECT_FALSE(configuration.hasStableIdentity);
    configuration.appBundleID = "com.maker.App";
    configuration.teamID = "ABCDE12345";
    const PrivilegedHelperIdentity identity(configuration);
    EXPECT_EQ(identity.machServiceName(), "com.maker.App.installer.service");
    EXPECT_EQ(identity.launchDaemonPlistPath(), "/Library/LaunchDaemons/com.maker.App.installer.service.plist");
    EXPECT_EQ(identity.serviceManagementPlistName(), "com.maker.App.installer.daemon.plist");
    EXPECT_EQ(identity.installerPackageIdentifier(), "com.maker.App.installer.pkg");
    EXPECT_EQ(identity.labelsBootedOut(),
              (std::vector<std::string>{"com.maker.App.installer.service", "com.maker.App.installer.daemon",
                                        "com.maker.App.helper"}));
    EXPECT_EQ(identity.helperRequirement(),
              "anchor apple generic and identifier \"com.maker.App.helper\" and certificate "
              "1[field.1.2.840.113635.100.6.2.6] exists and certificate "
              "leaf[field.1.2.840.113635.100.6.1.13] exists and certificate leaf[subject.OU] = "
              "\"ABCDE12345\"");
    EXPECT_NE(identity.clientRequirement().find("identifier \"com.maker.App\" and"), std::string::npos);
    EXPECT_TRUE(identity.installerRequirement().ends_with("= \"ABCDE12345\""));
}

TEST(HelperDelivery, ClassifyAndFailures) {
    using privileged_helper_delivery::classify;
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4097), PrivilegedHelperDelivery::possiblyDelivered);
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4099), PrivilegedHelperDelivery::neverDelivered);
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4102), PrivilegedHelperDelivery::neverDelivered);
    EXPECT_EQ(classify("NSCocoaErrorDomain", 4101), PrivilegedHelperDelivery::possiblyDelivered);
    EXPECT_EQ(classify("NSPOSIXErrorDomain", 4099), PrivilegedHelperDelivery::possiblyDelivered);
    EXPECT_TRUE(privileged_helper_delivery::allowsRenewal(PrivilegedHelperDelivery::neverDelivered));
    EXPECT_FALSE(privileged_helper_delivery::allowsRenewal(PrivilegedHelperDelivery::possiblyDelivered));

    EXPECT_EQ(PrivilegedHelperFailure::neverDelivered("gone").delivery(), PrivilegedHelperDelivery::neverDelivered);
    EXPECT_EQ(PrivilegedHelperFailure::interrupted().delivery(), PrivilegedHelperDelivery::possiblyDelivered);
    const auto silent = PrivilegedHelperFailure::noAnswer();
    EXPECT_EQ(silent.kind(), PrivilegedHelperFailureKind::refused);
    EXPECT_STREQ(silent.what(), "the installer gave no answer");
}

TEST(HelperReadiness, IsCurrentComparesProtocolAndExactIdentity) {
    const std::string own = "abcdef";
    const auto reply = [](std::int64_t version, std::string identity) {
        return PrivilegedSwap::BatchReply({}, {}, {}, version, {}, std::move(identity), "", {}, std::nullopt,
                                          std::nullopt, {});
    };
    EXPECT_FALSE(PrivilegedHelperReadiness::isCurrent(reply(1, own), own));
    EXPECT_TRUE(PrivilegedHelperReadiness::isCurrent(reply(3, own), own));
    EXPECT_FALSE(PrivilegedHelperReadiness::isCurrent(reply(2, "ABCDEF"), own));
}

TEST(BatchOrigin, DuringRestoresInOrderAndOnThrow) {
    PrivilegedBatchOrigin origin;
    using Origin = PrivilegedBatchOrigin::Origin;
    EXPECT_EQ(origin.current(), Origin::schedule);
    const int result = origin.during(Origin::person, [&] {
        EXPECT_EQ(origin.current(), Origin::person);
        origin.during(Origin::schedule, [&] { EXPECT_EQ(origin.current(), Origin::schedule); });
        EXPECT_EQ(origin.current(), Origin::person);
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_THROW(origin.during(Origin::person, [] { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(origin.current(), Origin::schedule);
    EXPECT_EQ(PrivilegedBatchOrigin::shared().current(), Origin::schedule);
}

// A child process that connects to `socketPath` and waits until its connection closes.
pid_t connectFromChild(const std::filesystem::path& socketPath) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::_exit(2);
        }
        char byte = 0;
        [[maybe_unused]] auto ignored = ::read(fd, &byte, 1);
        ::_exit(0);
    }
    return pid;
}

TEST(LocalSocketPeerCheck, ReadsTheConnectingProcess) {
    testing::TempDir dir;
    const auto socketPath = dir / "installer.sock";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.native().size(), sizeof(address.sun_path));
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    const pid_t child = connectFromChild(socketPath);
    ASSERT_GT(child, 0);
    const int connection = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);

    const auto self = std::filesystem::canonical("/proc/self/exe");
    const auto peer = LocalSocketPeer::of(connection);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, child);
    EXPECT_EQ(peer->executable, self);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), self), LocalSocketPeer::Verdict::accepted);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid() + 1, self), LocalSocketPeer::Verdict::wrongUser);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), "/bin/sh"), LocalSocketPeer::Verdict::wrongProgram);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), ""), LocalSocketPeer::Verdict::wrongProgram);
    EXPECT_EQ(LocalSocketPeer::check(connection, ::getuid(), dir / "missing"), LocalSocketPeer::Verdict::wrongProgram);

    ::close(connection);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(listener);

    // Not a socket at all: no credentials.
    EXPECT_EQ(LocalSocketPeer::check(listener, ::getuid(), self), LocalSocketPeer::Verdict::noCredentials);
}

}  // namespace
}  // namespace quellmark
