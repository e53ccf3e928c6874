// Which addresses and host names count as the local network for redirects, and a body taken as
// sent instead of decoded.

#include "LoopbackFixture.hpp"

#include "QuellmarkCore/networking/HTTPSession.hpp"

namespace quellmark {
namespace {

TEST(LocalNetworkTests, AddressesAndNamesOfTheLocalNetwork) {
    struct Row {
        const char* host;
        bool local;
    };
    const Row rows[] = {
        {"127.0.0.1", true},
        {"127.255.1.2", true},
        {"0.0.0.0", true},
        {"10.0.0.1", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"192.168.0.1", true},
        {"192.169.0.1", false},
        {"169.254.169.254", true},
        {"169.255.0.1", false},
        {"8.8.8.8", false},
        {"::1", true},
        {"::", true},
        {"[::1]", true},
        {"fc00::1", true},
        {"fdff::1", true},
        {"fe80::1", true},
        {"fe80::1%eth0", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"2001:db8::1", false},
        {"::ffff:127.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"localhost", true},
        {"LOCALHOST.", true},
        {"app.localhost", true},
        {"localhost.example.com", false},
        {"example.com", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(HTTPSession::isLocalNetworkHost(row.host), row.local) << row.host;
    }
    EXPECT_FALSE(HTTPSession::isLocalNetworkAddress("localhost")) << "a name is no address";
}

struct BytesAsSentTest : testing::LoopbackFixture {};

TEST_F(BytesAsSentTest, ABodyTakenAsSentIsCappedOnTheWireBytes) {
    server.get("/bomb").gzipBomb(std::size_t{64} << 20);
    HTTPTransferDelegate delegate;
    HTTPRequest request;
    request.url = url("https://example.com/bomb");
    HTTPSession::Limits limits;
    limits.takesBytesAsSent = true;
    limits.maximumBodyBytes = std::uint64_t{4} << 20;
    const auto response = session->send(request, delegate, {}, limits);
    EXPECT_EQ(response.head.headers.value("Content-Encoding"), "gzip");
    ASSERT_GE(response.body.size(), 2u);
    EXPECT_LT(response.body.size(), std::size_t{4} << 20);
    EXPECT_EQ(response.body[0], 0x1F);
    EXPECT_EQ(server.requestsTo("GET", "/bomb").at(0).header("Accept-Encoding"), std::nullopt);

    // Decoded, the same answer runs past the cap.
    HTTPSession::Limits decoding;
    decoding.maximumBodyBytes = std::uint64_t{4} << 20;
    EXPECT_THROW(session->send(request, delegate, {}, decoding), URLError);
}

}  // namespace
}  // namespace quellmark
