// A secure connection that cannot be trusted says which host was asked for and whom the server's
// certificate names, so the failure wording can tell an interception from a broken certificate.

#include "LoopbackFixture.hpp"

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

}  // namespace
}  // namespace quellmark
