// Checks of the installer daemon stand-in over a real Unix-domain socket: the framing, the four
// methods answered with the real wire records, and each way it can be told to misbehave.

#include "tests/support/FakeInstallerDaemon.hpp"
#include "tests/support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedHelperIdentity.hpp"
#include "QuellmarkCore/privileged/PrivilegedStoreWire.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapWire.hpp"

namespace quellmark::testing {
namespace {

using Method = InstallerMethod;

PrivilegedSwapWire daemonSwapEntry(std::string bundleID) {
    return PrivilegedSwapWire::swap(
        {std::move(bundleID), "/private/var/tmp/dl/App.zip", std::string(64, 'a'), "zip", "App.app",
         "/Applications/App.app", "first.last", "staff", "ABCDE12345",
         BundleVersionSnapshot{"1.0", "100"}, BundleVersionSnapshot{"1.1", "110"}, 1234});
}

PrivilegedStoreWire::Update daemonStoreUpdate(std::string bundleID) {
    return {497799835, std::move(bundleID), "/Applications/Store.app", {"1.2", "12"}, 1000, "1.3"};
}

class FakeInstallerDaemonTest : public ::testing::Test {
  protected:
    TempDir dir_;
    PrivilegedHelperConfiguration configuration_ = [this] {
        auto c = PrivilegedHelperConfiguration::standard();
        c.socketPath = dir_ / "installer.sock";
        return c;
    }();
    FakeInstallerDaemon daemon_{configuration_.socketPath};

    // The reply's data, failing the test when the reply is not a data reply.
    std::string daemonData(Method method, std::string_view data) {
        const auto line = installer_daemon_frame::ask(daemon_.socketPath(), method, data);
        EXPECT_TRUE(line.has_value());
        const auto reply = installer_daemon_frame::reply(line.value_or(""));
        EXPECT_TRUE(reply && reply->data && !reply->error) << line.value_or("(none)");
        return reply && reply->data ? *reply->data : "";
    }

    std::optional<PrivilegedSwap::BatchReply> daemonBatch(
        const std::vector<PrivilegedSwapWire>& entries) {
        return PrivilegedSwap::BatchReply::decode(
            daemonData(Method::performBatch, privileged_batch::encode(entries)));
    }
};

TEST_F(FakeInstallerDaemonTest, FramingIsOneJsonLineEachWay) {
    EXPECT_EQ(installer_daemon_frame::request(Method::removeComponent, ""),
              "{\"data\":\"\",\"method\":\"removeComponent\"}\n");
    const auto reply = installer_daemon_frame::reply("{\"data\":\"[1]\",\"error\":\"no\"}\n");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, "[1]");
    EXPECT_EQ(reply->error, "no");
    EXPECT_FALSE(installer_daemon_frame::reply("[\"data\"]"));
    EXPECT_FALSE(installer_daemon_frame::reply("{\"data\":"));

    // A line that is not a request is answered with an error, not dropped.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, daemon_.socketPath().c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string bad = "{\"method\":\"performMagic\",\"data\":\"\"}\n";
    ASSERT_EQ(::write(fd, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_EQ(answer, "{\"error\":\"unreadable request\"}\n");
    EXPECT_TRUE(daemon_.requests().empty());
}

TEST_F(FakeInstallerDaemonTest, ProbeTellsWhoTheInstallerIs) {
    daemon_.scriptIdentity("own-identity").build("7");
    const auto probe = daemonBatch({});
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->outcomes.empty());
    EXPECT_EQ(probe->protocolVersion, 2);
    EXPECT_EQ(probe->build, "7");
    EXPECT_TRUE(PrivilegedHelperReadiness::offersStoreUpdates(*probe, "own-identity"));
    EXPECT_EQ(daemon_.requests(),
              (std::vector<FakeInstallerDaemon::Request>{{Method::performBatch, "[]"}}));

    // An older installer and one that runs another script are both not current.
    struct Case {
        const char* what;
        std::int64_t protocol;
        std::string identity;
        bool current;
    };
    for (const Case& c :
         {Case{"current", 2, "own-identity", true}, Case{"protocol 1", 1, "own-identity", false},
          Case{"other script", 2, "other-identity", false}}) {
        daemon_.protocolVersion(c.protocol).scriptIdentity(c.identity);
        const auto reply = daemonBatch({});
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(PrivilegedHelperReadiness::isCurrent(*reply, "own-identity"), c.current)
            << c.what;
    }
    daemon_.capabilities({});
    EXPECT_FALSE(PrivilegedHelperReadiness::offersStoreUpdates(*daemonBatch({}), "own-identity"));
}

TEST_F(FakeInstallerDaemonTest, BatchAnswersEveryEntry) {
    daemon_.batchOutcome("com.example.Failing", false, "verify-payload");
    auto illFormed = daemonSwapEntry("com.example.IllFormed");
    std::get<PrivilegedSwapWire::Swap>(illFormed.request).destinationPath = "/App.app";
    const auto reply = daemonBatch(
        {daemonSwapEntry("com.example.Editor"), daemonSwapEntry("com.example.Failing"), illFormed});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->outcomes, (PrivilegedSwap::Outcomes{{"com.example.Editor", true},
                                                         {"com.example.Failing", false},
                                                         {"com.example.IllFormed", false}}));
    EXPECT_EQ(reply->diagnostics,
              (PrivilegedSwap::Texts{{"com.example.Failing", "verify-payload"}}));

    // The older installer answers with the bare map, which still decodes.
    daemon_.protocolVersion(0);
    const auto old = daemonBatch({daemonSwapEntry("com.example.Editor")});
    ASSERT_TRUE(old);
    EXPECT_EQ(old->protocolVersion, 0);
    EXPECT_EQ(old->outcomes, (PrivilegedSwap::Outcomes{{"com.example.Editor", true}}));

    const auto unreadable = installer_daemon_frame::reply(
        installer_daemon_frame::ask(daemon_.socketPath(), Method::performBatch, "{}").value());
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->error, "unreadable batch");
}

TEST_F(FakeInstallerDaemonTest, StoreAndComponentMethodsAnswerWithTheirRecords) {
    daemon_.storeOutcome("com.example.Signed", "not-signed-in");
    auto illFormed = daemonStoreUpdate("com.example.Bad");
    illFormed.storeID = 0;
    const auto store = PrivilegedStoreWire::Reply::decode(daemonData(
        Method::performStoreUpdates,
        privileged_store_batch::encode({daemonStoreUpdate("com.example.Store"),
                                        daemonStoreUpdate("com.example.Signed"), illFormed})));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->outcomes,
              (std::map<std::string, std::string>{{"com.example.Store", "updated"},
                                                  {"com.example.Signed", "not-signed-in"},
                                                  {"com.example.Bad", "refused"}}));
    const auto unreadable = installer_daemon_frame::reply(
        installer_daemon_frame::ask(daemon_.socketPath(), Method::performStoreUpdates, "[{}]")
            .value());
    EXPECT_EQ(unreadable->error, "unreadable store updates");

    const std::string replacement =
        R"({"packagePath":"/private/var/tmp/i.pkg","version":"2.1","packageSHA256":")" +
        std::string(64, 'b') + "\"}";
    struct Case {
        Method method;
        std::string data;
        std::string expected;
    };
    const std::vector<Case> defaults = {
        {Method::replaceComponent, replacement, R"({"token":"installing"})"},
        {Method::replaceComponent, R"({"packagePath":"/p.pkg","version":"2"})",
         R"({"token":"refused"})"},
        {Method::replaceComponent, "not json", R"({"token":"refused"})"},
        {Method::removeComponent, "", R"({"token":"removed"})"},
        {Method::removeComponent, "{}", R"({"token":"refused"})"},
    };
    for (const auto& c : defaults) {
        EXPECT_EQ(daemonData(c.method, c.data), c.expected) << c.data;
    }
    daemon_.componentReply("untrusted", "verify-signature").removalReply("failed", "remove");
    EXPECT_EQ(daemonData(Method::replaceComponent, replacement),
              R"({"step":"verify-signature","token":"untrusted"})");
    EXPECT_EQ(daemonData(Method::removeComponent, ""), R"({"step":"remove","token":"failed"})");
}

TEST_F(FakeInstallerDaemonTest, ScriptedAnswersAndMisbehaviours) {
    // An error text, and data that is not a reply, each for one method only.
    daemon_.errorText(Method::performBatch, "batch refused");
    daemon_.replyData(Method::performStoreUpdates, "not json");
    const auto refused = installer_daemon_frame::reply(
        installer_daemon_frame::ask(daemon_.socketPath(), Method::performBatch, "[]").value());
    EXPECT_EQ(refused->error, "batch refused");
    EXPECT_FALSE(refused->data);
    EXPECT_EQ(daemonData(Method::performStoreUpdates, "[]"), "not json");
    EXPECT_FALSE(PrivilegedStoreWire::Reply::decode("not json"));
    daemon_.errorText(Method::performBatch, std::nullopt);
    daemon_.replyData(Method::performStoreUpdates, std::nullopt);
    EXPECT_TRUE(daemonBatch({}));

    // A reply line that is not JSON.
    daemon_.misbehave(InstallerMisbehaviour::malformedReply);
    const auto malformed =
        installer_daemon_frame::ask(daemon_.socketPath(), Method::performBatch, "[]");
    ASSERT_TRUE(malformed);
    EXPECT_FALSE(installer_daemon_frame::reply(*malformed));

    // A connection that ends after the request was read whole.
    daemon_.misbehave(InstallerMisbehaviour::disconnectAfterRequest, Method::performBatch);
    const auto before = daemon_.requests().size();
    const std::string body = privileged_batch::encode({daemonSwapEntry("com.example.Editor")});
    EXPECT_FALSE(installer_daemon_frame::ask(daemon_.socketPath(), Method::performBatch, body));
    ASSERT_EQ(daemon_.requests().size(), before + 1);
    EXPECT_EQ(daemon_.requests().back().data, body);
    // The per-method rule leaves the other methods with the rule for every method.
    EXPECT_FALSE(installer_daemon_frame::reply(
        installer_daemon_frame::ask(daemon_.socketPath(), Method::removeComponent, "").value()));
    daemon_.misbehave(InstallerMisbehaviour::none);
    EXPECT_TRUE(daemonBatch({}));
}

TEST_F(FakeInstallerDaemonTest, HeldReplyWaitsForReleaseOrStop) {
    daemon_.misbehave(InstallerMisbehaviour::holdReply);
    const auto count = daemon_.requests().size();
    auto held = std::async(std::launch::async, [&] {
        return installer_daemon_frame::ask(daemon_.socketPath(), Method::performBatch, "[]");
    });
    ASSERT_TRUE(daemon_.waitForRequests(count + 1));
    EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    daemon_.release();
    const auto line = held.get();
    ASSERT_TRUE(line);
    EXPECT_TRUE(PrivilegedSwap::BatchReply::decode(
        installer_daemon_frame::reply(*line).value().data.value()));

    // Past the client's time limit: the daemon stops with the reply still held.
    daemon_.misbehave(InstallerMisbehaviour::holdReply);
    auto abandoned = std::async(std::launch::async, [&] {
        return installer_daemon_frame::ask(daemon_.socketPath(), Method::performBatch, "[]");
    });
    ASSERT_TRUE(daemon_.waitForRequests(count + 2));
    daemon_.stop();
    EXPECT_FALSE(abandoned.get());
    EXPECT_FALSE(std::filesystem::exists(daemon_.socketPath()));
    EXPECT_FALSE(installer_daemon_frame::ask(daemon_.socketPath(), Method::performBatch, "[]"));
}

}  // namespace
}  // namespace quellmark::testing
