// A hostile update server against the download transport: encoded bodies are taken as sent,
// bodies stop at the length the server or the update source announced plus the margin (counted on
// disk), and a redirect from a public name never reaches a loopback, private or link-local address.

#include "DownloadLoopback.hpp"

#include "QuellmarkCore/downloads/ResumableDownload.hpp"
#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::RecordedRequest;

// Keeps what the transport hands over.
class HostileSink final : public resumable_download::TransferSink {
  public:
    void receive(const HTTPResponseHead& response) override { heads.push_back(response); }
    void write(std::span<const std::byte> bytes) override {
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<HTTPResponseHead> heads;
    std::string body;
};

struct HostileServerTest : testing::DownloadLoopback {
    std::filesystem::path file = dir / "download-1";

    std::shared_ptr<SessionDownloadTransport> transportExpecting(
        std::optional<std::uint64_t> bytes) {
        return std::make_shared<SessionDownloadTransport>(session, connections,
                                                          "com.example.Editor", bytes);
    }

    // Runs a whole resumable download into `file`; the URLError kind it ends with, if any.
    std::optional<URLErrorKind> downloadFailure(std::string_view address,
                                                std::optional<std::uint64_t> expected) {
        const ResumableDownload download(
            transportExpecting(expected), [](int, std::stop_token) {}, nullptr, nullptr);
        try {
            download.run(downloadRequest(address), file, std::nullopt, {});
        } catch (const URLError& error) {
            return error.kind();
        }
        return std::nullopt;
    }

    std::uintmax_t bytesOnDisk() const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        return ec ? 0 : size;
    }
};

TEST_F(HostileServerTest, AnEncodedBodyIsTakenAsSentNotDecoded) {
    // 256 MiB of zeros, a few hundred kilobytes on the wire.
    server.get("/bomb.zip").gzipBomb(std::size_t{256} << 20).expectCalled();
    HostileSink sink;
    transport->send(downloadRequest("https://example.com/bomb.zip"), sink, {});
    ASSERT_EQ(sink.heads.size(), 1u);
    EXPECT_EQ(sink.heads[0].headers.value("Content-Encoding"), "gzip");
    EXPECT_LT(sink.body.size(), std::size_t{8} << 20);
    ASSERT_GE(sink.body.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(sink.body[0]), 0x1F) << "the gzip stream itself";
    EXPECT_EQ(static_cast<unsigned char>(sink.body[1]), 0x8B);
    // Nothing offers an encoding the transport would not decode.
    EXPECT_EQ(server.requestsTo("GET", "/bomb.zip").at(0).header("Accept-Encoding"), std::nullopt);
}

TEST_F(HostileServerTest, BodiesStopAtTheAnnouncedLengthPlusTheMargin) {
    constexpr std::uint64_t margin = SessionDownloadTransport::bodyMarginBytes;
    server.get("/endless.zip").endlessBody(16 * 1024, 0ms);
    server.get("/long.zip").body(patterned(200'000));
    server.get("/within.zip").body(patterned(1'000 + 100));
    server.get("/range.zip")
        .endlessBody(16 * 1024, 0ms)
        .handler([](const RecordedRequest&, HttpReply& reply) {
            reply.status = 206;
            reply.setHeader("Content-Range", "bytes 0-999/1000");
        });
    struct Case {
        const char* label;
        const char* address;
        std::optional<std::uint64_t> feedLength;
        std::optional<URLErrorKind> failure;
        std::uint64_t mostOnDisk;
    };
    const Case cases[] = {
        {"an endless body, 1,000 bytes announced by the source", "https://example.com/endless.zip",
         1'000, URLErrorKind::dataLengthExceedsMaximum, 1'000 + margin},
        {"an endless body whose range announces 1,000 bytes", "https://example.com/range.zip",
         std::nullopt, URLErrorKind::dataLengthExceedsMaximum, 1'000 + margin},
        {"a server announcing 200,000 bytes where the source said 1,000",
         "https://example.com/long.zip", 1'000, URLErrorKind::dataLengthExceedsMaximum, 0},
        {"a body within the margin of the source's length", "https://example.com/within.zip", 1'000,
         std::nullopt, 1'100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloadFailure(c.address, c.feedLength), c.failure) << c.label;
        EXPECT_LE(bytesOnDisk(), c.mostOnDisk) << c.label;
        if (!c.failure) {
            EXPECT_EQ(bytesOnDisk(), c.mostOnDisk) << c.label;
        }
    }
}

TEST_F(HostileServerTest, ARedirectFromAPublicNameNeverReachesALocalAddress) {
    const std::string port = std::to_string(server.port());
    // A name the DNS answers with a loopback address (no connect-to entry chose it).
    HTTPSession::Configuration configuration = session->configuration();
    configuration.resolve = {"rebind.example.com:" + port + ":127.0.0.1"};
    session = std::make_shared<HTTPSession>(configuration);
    server.get("/target").body("secret");
    const std::vector<std::string> refused = {
        "https://127.0.0.1:" + port + "/target",
        "https://localhost:" + port + "/target",
        "https://LocalHost.:" + port + "/target",
        "https://[::1]:" + port + "/target",
        "https://10.1.2.3/target",
        "https://172.16.5.4/target",
        "https://172.31.255.1/target",
        "https://192.168.1.1/target",
        "https://169.254.169.254/target",
        "https://[fc00::1]/target",
        "https://[fe80::1]/target",
        "https://rebind.example.com:" + port + "/target",
    };
    for (const auto& target : refused) {
        server.get("/start").redirect(target, 302);
        HostileSink sink;
        transportExpecting(std::nullopt)
            ->send(downloadRequest("https://example.com/start"), sink, {});
        ASSERT_EQ(sink.heads.size(), 1u) << target;
        EXPECT_EQ(sink.heads[0].status, 302)
            << target << ": the redirect is the answer, which is not the file";
        EXPECT_TRUE(sink.body.empty()) << target;
    }
    EXPECT_TRUE(server.requestsTo("GET", "/target").empty())
        << "no request reached the local address";

    // A public name may lead to another public name, and a request that began on a loopback
    // address may stay on one.
    const std::vector<std::pair<std::string, std::string>> followed = {
        {"https://example.com/start", "https://mirror.example.com/target"},
        {"https://127.0.0.1:" + port + "/start", "https://localhost:" + port + "/target"},
        {"https://localhost:" + port + "/start", "https://127.0.0.1:" + port + "/target"},
    };
    for (const auto& [start, target] : followed) {
        server.get("/start").redirect(target, 302);
        HostileSink sink;
        transportExpecting(std::nullopt)->send(downloadRequest(start), sink, {});
        ASSERT_EQ(sink.heads.size(), 1u) << start;
        EXPECT_EQ(sink.heads[0].status, 200) << start << " -> " << target;
        EXPECT_EQ(sink.body, "secret") << start << " -> " << target;
    }
}

TEST_F(HostileServerTest, ARefusedLocalRedirectRefusesTheDownload) {
    server.get("/start").redirect("https://127.0.0.1:" + std::to_string(server.port()) + "/target",
                                  302);
    const ResumableDownload download(
        transport, [](int, std::stop_token) {}, nullptr, nullptr);
    const auto outcome =
        download.run(downloadRequest("https://example.com/start"), file, std::nullopt, {});
    EXPECT_EQ(outcome.kind, ResumableDownload::Outcome::Kind::refused);
    EXPECT_EQ(outcome.head.status, 302);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace quellmark
