// A secure connection that cannot be trusted says which host was asked for and whom the server's
// certificate names, so the failure wording can tell an interception from a broken certificate.

#include "LoopbackFixture.hpp"

#include <array>
#include <atomic>
#include <thread>

namespace quellmark {
namespace {

using testing::TestCertificateAuthority;
using testing::TestHttpServer;

struct PeerCertificateTest : testing::LoopbackFixture {};

TEST_F(PeerCertificateTest, AnUntrustedServerNamesTheCertificateItPresented) {
    // Something on the way answers for dl.example.com with a certificate for another name.
    const TestCertificateAuthority interceptor({"proxy.corp.example"});
    TestHttpServer intercepting(interceptor);
    const auto intercepted =
        makeClient(makeSession({testing::connectToFor("dl.example.com", intercepting)}));
    try {
        intercepted->get(url("https://dl.example.com/Editor.zip"));
        ADD_FAILURE() << "the connection was trusted";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::serverCertificateUntrusted);
        EXPECT_EQ(error.failingHost(), "dl.example.com");
        EXPECT_EQ(error.peerCertificateName(), "proxy.corp.example");
    }

    // A failure that is not about trust names the host only.
    try {
        makeClient(makeSession({"unreachable.example.com:443:127.0.0.1:1"}))
            ->get(url("https://unreachable.example.com/x"));
        ADD_FAILURE() << "the connection was made";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::cannotConnectToHost);
        EXPECT_EQ(error.failingHost(), "unreachable.example.com");
        EXPECT_EQ(error.peerCertificateName(), std::nullopt);
    }
}

TEST_F(PeerCertificateTest, OnlyTheConfiguredAuthoritiesAreTrusted) {
    server.get("/feed.xml").body("<rss/>");
    // The server's certificate names the host but comes from the test's own authority, which a
    // session trusts only when its configuration adds it.
    HTTPSession::Configuration systemOnly;
    systemOnly.connectTo.push_back(testing::connectToFor("example.com", server));
    const auto untrusting = makeClient(std::make_shared<HTTPSession>(systemOnly));
    try {
        untrusting->get(url("https://example.com/feed.xml"));
        ADD_FAILURE() << "a certificate from an unknown authority was trusted";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::serverCertificateUntrusted);
        EXPECT_EQ(error.failingHost(), "example.com");
    }

    // A session that adds it, made after the refusing one, trusts the same server.
    EXPECT_EQ(text(makeClient(makeSession())->get(url("https://example.com/feed.xml"))), "<rss/>");
}

TEST_F(PeerCertificateTest, SessionsShareOneReadingOfTheSystemBundle) {
    server.get("/feed.xml").body("<rss/>");
    // Two sessions, each with transfers on several threads (so several multi handles), and one
    // that trusts the system's authorities alone.
    const std::array sessions{makeSession(), makeSession()};
    std::vector<std::thread> workers;
    std::atomic<int> fetched{0};
    for (const auto& each : sessions) {
        for (int worker = 0; worker < 3; ++worker) {
            workers.emplace_back([&, worker, client = makeClient(each)] {
                for (int request = 0; request < 3; ++request) {
                    if (text(client->get(url("https://example.com/feed.xml?n=" +
                                             std::to_string(worker * 10 + request)))) == "<rss/>")
                        ++fetched;
                }
            });
        }
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(fetched.load(), 18);

    HTTPSession::Configuration systemOnly;
    systemOnly.connectTo.push_back(testing::connectToFor("example.com", server));
    EXPECT_THROW(makeClient(std::make_shared<HTTPSession>(systemOnly))
                     ->get(url("https://example.com/feed.xml")),
                 URLError);

    EXPECT_EQ(HTTPSession::systemCertificateBundleReads(), 1u);
}

}  // namespace
}  // namespace quellmark
