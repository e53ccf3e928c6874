// The download transport over loopback HTTPS: https-only redirects, a sink that fails, a stop in
// the middle of a body, complete transfers only, the body cap, the connection log and the served
// file name.

#include "DownloadLoopback.hpp"

#include "QuellmarkCore/downloads/DownloadError.hpp"
#include "QuellmarkCore/downloads/SuggestedFilename.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <stdexcept>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using testing::HttpReply;
using testing::RecordedRequest;

/// Records what the transport hands over; may fail a chosen write or stop the transfer.
class RecordingSink final : public resumable_download::TransferSink {
  public:
    void receive(const HTTPResponseHead& response) override { heads.push_back(response); }
    void write(std::span<const std::byte> bytes) override {
        ++writes;
        if (writes == failingWrite) {
            throw std::runtime_error("disk full");
        }
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (stopAfterFirstWrite) {
            stopAfterFirstWrite->request_stop();
        }
    }

    std::vector<HTTPResponseHead> heads;
    std::string body;
    int writes = 0;
    int failingWrite = 0;
    std::stop_source* stopAfterFirstWrite = nullptr;
};

struct DownloadTransportTest : testing::DownloadLoopback {};

TEST_F(DownloadTransportTest, ARedirectAwayFromHttpsIsDeclinedWithItsHost) {
    server.get("/app.zip").redirect("http://plain.example.net/app.zip", 302).expectCalled();
    RecordingSink sink;
    try {
        transport->send(downloadRequest("https://example.com/app.zip"), sink, {});
        FAIL() << "the redirect to plain http was followed";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error, DownloadError::insecureTransport("plain.example.net", false));
    }
    // The sink heard the redirect itself, which is not the file, and nothing else.
    ASSERT_EQ(sink.heads.size(), 1u);
    EXPECT_EQ(sink.heads[0].status, 302);
    EXPECT_EQ(sink.writes, 0);
}

TEST_F(DownloadTransportTest, ARedirectToAnotherSchemeIsDeclinedToo) {
    server.get("/app.zip").redirect("ftp://files.example.net/app.zip", 301);
    RecordingSink sink;
    EXPECT_THROW(transport->send(downloadRequest("https://example.com/app.zip"), sink, {}),
                 DownloadError);
}

TEST_F(DownloadTransportTest, AnHttpsRedirectIsFollowedAndOnlyTheFinalAnswerReachesTheSink) {
    server.get("/app.zip").redirect("https://mirror.example.com/files/app.zip", 302);
    server.get("/files/app.zip").body("the payload").expectCalled();
    RecordingSink sink;
    transport->send(downloadRequest("https://example.com/app.zip"), sink, {});
    ASSERT_EQ(sink.heads.size(), 1u);
    EXPECT_EQ(sink.heads[0].status, 200);
    EXPECT_EQ(sink.heads[0].url.string(), "https://mirror.example.com/files/app.zip");
    EXPECT_EQ(sink.body, "the payload");
}

TEST_F(DownloadTransportTest, AFailedWriteStopsTheTransferAndIsWhatTheRequestEndsWith) {
    server.get("/big.dmg").body(patterned(4 * 1024 * 1024));
    RecordingSink sink;
    sink.failingWrite = 3;
    try {
        transport->send(downloadRequest("https://example.com/big.dmg"), sink, {});
        FAIL() << "the write error was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "disk full");
    }
    EXPECT_EQ(sink.writes, 3) << "a chunk after the failed write reached the sink";
}

TEST_F(DownloadTransportTest, AStopDuringTheBodyEndsTheRequestAsCancelled) {
    server.get("/big.dmg").body(patterned(8 * 1024 * 1024));
    std::stop_source stop;
    RecordingSink sink;
    sink.stopAfterFirstWrite = &stop;
    EXPECT_THROW(transport->send(downloadRequest("https://example.com/big.dmg"), sink,
                                 stop.get_token()),
                 CancelledError);
    EXPECT_LT(sink.body.size(), 8u * 1024 * 1024);
}

TEST_F(DownloadTransportTest, OnlyATransferLibcurlReportsCompleteEnds) {
    const std::string body = patterned(100 * 1024);
    server.get("/cut.zip").body(body).dropAfter(60 * 1024);
    server.get("/cut-chunked.zip").body(body).chunkedSlowBody(8 * 1024, 0ms).dropAfter(60 * 1024);
    server.get("/chunked.zip").body(body).chunkedSlowBody(8 * 1024, 0ms);
    for (const char* path : {"/cut.zip", "/cut-chunked.zip"}) {
        RecordingSink sink;
        try {
            transport->send(downloadRequest(std::string("https://example.com") + path), sink, {});
            ADD_FAILURE() << path << ": a cut body was taken as complete";
        } catch (const URLError& error) {
            EXPECT_EQ(error.kind(), URLErrorKind::networkConnectionLost) << path;
        }
        EXPECT_EQ(sink.body.size(), 60u * 1024) << path;
    }
    RecordingSink whole;
    transport->send(downloadRequest("https://example.com/chunked.zip"), whole, {});
    EXPECT_EQ(whole.body, body);
}

TEST_F(DownloadTransportTest, ABodyRunningPastItsAnnouncedRangeIsStopped) {
    // A partial answer whose range announces 100 bytes, then streams without end.
    server.get("/endless.zip").endlessBody(16 * 1024, 0ms).handler(
        [](const RecordedRequest&, HttpReply& reply) {
            reply.status = 206;
            reply.setHeader("Content-Range", "bytes 0-99/100");
        });
    RecordingSink sink;
    try {
        transport->send(downloadRequest("https://example.com/endless.zip"), sink, {});
        FAIL() << "the endless body was taken";
    } catch (const URLError& error) {
        EXPECT_EQ(error.kind(), URLErrorKind::dataLengthExceedsMaximum);
    }
    EXPECT_LE(sink.body.size(), 100 + SessionDownloadTransport::bodyMarginBytes);
}

TEST_F(DownloadTransportTest, EveryFinishedRequestIsLoggedOnceAsADownloadForTheApp) {
    server.get("/ok.zip").body("ok");
    server.get("/missing.zip").status(404).body("not here");
    server.get("/cut.zip").body(patterned(1000)).dropAfter(10);
    for (const char* path : {"/ok.zip", "/missing.zip", "/cut.zip"}) {
        RecordingSink sink;
        try {
            transport->send(downloadRequest(std::string("https://example.com") + path), sink, {});
        } catch (const URLError&) {
        }
    }
    const auto entries = connections->entries();
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.route, ConnectionRoute::fixed(ConnectionPurpose::download))
            << entry.originalUrl;
        EXPECT_EQ(entry.app, std::optional<std::string>("com.example.Editor")) << entry.originalUrl;
        EXPECT_EQ(entry.transactions, 1u) << entry.originalUrl;
    }
}

TEST_F(DownloadTransportTest, TheServedFileNameIsTheLastComponentOfWhatTheServerSuggests) {
    struct Case {
        const char* path;
        const char* disposition;  // nullptr: none
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"/get?id=7", "attachment; filename=\"Editor 2.1.dmg\"", "Editor 2.1.dmg"},
        {"/get?id=8", "attachment; filename=\"../x\"", "x"},
        {"/get?id=9", "attachment; filename=\"..\"", ".."},
        {"/get?id=10", "attachment; filename=../../etc/passwd", "passwd"},
        {"/get?id=11", "attachment; filename*=UTF-8''na%C3%AFve%201.zip; filename=\"plain.zip\"",
         "na\xC3\xAFve 1.zip"},
        {"/get?id=12", "attachment; filename*=ISO-8859-1''caf%E9.zip; filename=\"cafe.zip\"",
         "cafe.zip"},
        {"/get?id=13", "attachment; filename*=UTF-8''Editor.dmg%00.pkg; filename=\"Editor.pkg\"",
         "Editor.pkg"},
        {"/Editor%00.zip", "inline", std::nullopt},
        {"/Editor-2.1.zip", "inline", "Editor-2.1.zip"},
        {"/downloads/Editor.zip", nullptr, "Editor.zip"},
    };
    for (const auto& c : cases) {
        auto& route = server.get(c.path).body("x");
        if (c.disposition) {
            route.header("Content-Disposition", c.disposition);
        }
        RecordingSink sink;
        transport->send(downloadRequest(std::string("https://example.com") + c.path), sink, {});
        ASSERT_EQ(sink.heads.size(), 1u) << c.path;
        EXPECT_EQ(suggestedFilename(sink.heads[0]), c.name) << c.path;
    }
}

}  // namespace
}  // namespace quellmark
