// The address probes over loopback HTTPS: HEAD on the https form only, what a served file's
// answer says, the ranged GET after a missing HEAD, and the names an address serves.

#include "DownloadLoopback.hpp"

#include "QuellmarkCore/downloads/Downloader.hpp"

namespace quellmark {
namespace {

struct AddressProbeTest : testing::DownloadLoopback {
    Downloader::Probe probe{session, connections, "com.example.Editor"};

    static Url at(std::string_view address) { return *Url::parse(address); }
};

TEST_F(AddressProbeTest, AServedFileIsReadFromAHeadAnswerOnHttps) {
    server.head("/Editor.zip")
        .header("ETag", "\"v2\"")
        .header("Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT")
        .body(std::string(1234, 'z'))
        .times(2);

    // The http form on the default port is asked on https.
    for (const char* address : {"https://example.com/Editor.zip", "http://example.com/Editor.zip"}) {
        const auto probe = Downloader::servedFile(at(address), this->probe);
        ASSERT_TRUE(probe.isAnswered()) << address;
        EXPECT_EQ(probe.served->contentLength, 1234) << address;
        EXPECT_EQ(probe.served->etag, "\"v2\"");
        EXPECT_EQ(probe.served->lastModified, "Tue, 01 Dec 2026 10:00:00 GMT");
        EXPECT_EQ(probe.served->finalURL, at("https://example.com/Editor.zip"));
    }
    const auto sent = server.requestsTo("HEAD", "/Editor.zip");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].header("Accept-Encoding"), "identity");
    EXPECT_TRUE(sent[0].header("User-Agent")->starts_with("Quellmark/"));

    const auto logged = connections->entries();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].route, ConnectionRoute::fixed(ConnectionPurpose::download));
    EXPECT_EQ(logged[0].app, "com.example.Editor");
}

TEST_F(AddressProbeTest, UndecidedAnswersAreUnreachableAndNothingIsSentWithoutAnHttpsForm) {
    server.head("/empty").body("");
    server.head("/down").redirect("http://example.com/Editor.zip");
    server.head("/gone").status(404);

    const auto empty = Downloader::servedFile(at("https://example.com/empty"), probe);
    ASSERT_TRUE(empty.isAnswered());
    EXPECT_EQ(empty.served->contentLength, std::nullopt);
    EXPECT_EQ(empty.served->etag, std::nullopt);
    EXPECT_EQ(empty.served->lastModified, std::nullopt);

    EXPECT_EQ(Downloader::servedFile(at("https://example.com/down"), probe),
              ServedFileProbe::unreachable());
    EXPECT_EQ(Downloader::servedFile(at("https://example.com/gone"), probe),
              ServedFileProbe::unreachable());

    for (const char* address : {"http://example.com:8080/Editor.zip", "ftp://example.com/x.zip"}) {
        EXPECT_EQ(Downloader::servedFile(at(address), probe), ServedFileProbe::unreachable());
        EXPECT_EQ(Downloader::templatedFile(at(address), probe), TemplatedDownload::Answer::unknown);
        EXPECT_TRUE(Downloader::servedFileNames(at(address), probe).empty());
    }
    EXPECT_EQ(server.requests().size(), 3u);  // none for the addresses without an https form
}

TEST_F(AddressProbeTest, TheServedFileOfAnAnswerTakesOnlyAPositiveDecimalLength) {
    struct Case {
        const char* length;
        std::optional<std::int64_t> parsed;
    };
    const Case cases[] = {{"42", 42}, {"+42", 42}, {"0", std::nullopt}, {"-3", std::nullopt},
                          {"4x", std::nullopt}, {"", std::nullopt}, {" 42", std::nullopt}};
    for (const auto& c : cases) {
        HTTPResponseHead head;
        head.status = 200;
        head.url = at("https://example.com/a.zip");
        head.headers.set("content-length", c.length);
        const auto probe = Downloader::servedFile(head);
        ASSERT_TRUE(probe.isAnswered()) << c.length;
        EXPECT_EQ(probe.served->contentLength, c.parsed) << c.length;
    }
    HTTPResponseHead plain;
    plain.status = 200;
    plain.url = at("http://example.com/a.zip");
    EXPECT_FALSE(Downloader::servedFile(plain).isAnswered());
}

TEST_F(AddressProbeTest, AMissingHeadIsAskedOnceMoreWithARangedGet) {
    server.head("/ranged").status(404);
    server.get("/ranged").body("0123456789").ranges().expectCalled();
    server.head("/gone").status(410);
    server.get("/gone").status(404);
    server.head("/refused").status(405);
    server.head("/served").status(200);

    EXPECT_EQ(Downloader::templatedFile(at("https://example.com/ranged"), probe),
              TemplatedDownload::Answer::served);
    const auto ranged = server.requestsTo("GET", "/ranged");
    ASSERT_EQ(ranged.size(), 1u);
    EXPECT_EQ(ranged[0].header("Range"), "bytes=0-0");

    EXPECT_EQ(Downloader::templatedFile(at("https://example.com/gone"), probe),
              TemplatedDownload::Answer::missing);
    EXPECT_EQ(Downloader::templatedFile(at("https://example.com/refused"), probe),
              TemplatedDownload::Answer::unknown);
    EXPECT_EQ(Downloader::templatedFile(at("https://example.com/served"), probe),
              TemplatedDownload::Answer::served);
    EXPECT_TRUE(server.requestsTo("GET", "/refused").empty());
}

TEST_F(AddressProbeTest, ServedNamesAreTheFinalAddressesAndTheSuggestedOne) {
    server.head("/latest").redirect("https://mirror.example.com/files/Editor-2.0.zip");
    server.head("/files/Editor-2.0.zip")
        .header("Content-Disposition", "attachment; filename=\"Editor 2.0.zip\"");
    server.head("/same").header("Content-Disposition", "attachment; filename=same");
    server.head("/missing").status(404);

    EXPECT_EQ(Downloader::servedFileNames(at("https://example.com/latest"), probe),
              (std::vector<std::string>{"Editor-2.0.zip", "Editor 2.0.zip"}));
    EXPECT_EQ(Downloader::servedFileNames(at("https://example.com/same"), probe),
              (std::vector<std::string>{"same"}));
    EXPECT_TRUE(Downloader::servedFileNames(at("https://example.com/missing"), probe).empty());
}

}  // namespace
}  // namespace quellmark
