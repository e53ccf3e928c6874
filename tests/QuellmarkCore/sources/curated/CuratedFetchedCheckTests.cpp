#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedFetchedChecks.hpp"
#include "QuellmarkCore/sources/github/GitHubSourceError.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "tests/QuellmarkCore/sources/curated/GzipText.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace quellmark {
namespace {

using testing::TestCertificateAuthority;
using testing::TestHttpServer;
using Answer = TemplatedDownload::Answer;

// Vendor and GitHub hosts are served by one loopback HTTPS server.
struct FetchedCheckFixture : ::testing::Test {
    TestHttpServer server{TestCertificateAuthority::shared()};
    testing::TempDir dir;
    std::optional<std::string> gitHubToken;
    std::shared_ptr<CachingHTTPClient> client = makeFetchedCheckClient();
    std::mutex askedMutex;
    std::vector<Url> asked;
    Answer templatedAnswer = Answer::served;

    std::shared_ptr<CachingHTTPClient> makeFetchedCheckClient() {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        for (const char* host : {"vendor.example.com", "api.github.com"}) {
            configuration.connectTo.push_back(testing::connectToFor(host, server));
        }
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = std::make_shared<HTTPSession>(configuration);
        options.gitHubToken = [this] { return gitHubToken; };
        return std::make_shared<CachingHTTPClient>(options);
    }

    CuratedFetchedChecks::Inputs inputs(std::string architecture = "arm64") {
        return {*client,
                std::move(architecture),
                [this](const Url& url, std::stop_token) {
                    std::lock_guard lock(askedMutex);
                    asked.push_back(url);
                    return templatedAnswer;
                },
                {[](const RemoteRelease& release, const InstalledApp& app) {
                     return AppVersion::isNewer(release.latestVersion, app.shortVersion);
                 },
                 [](const InstalledApp& app, const RemoteRelease&) { return app.shortVersion; }}};
    }

    std::size_t requestCount() const { return server.requests().size(); }
};

InstalledApp fetchedCheckApp(std::string version = "1.0") {
    InstalledApp app;
    app.id = app.bundleID = "com.example.tool";
    app.name = "Tool";
    app.shortVersion = std::move(version);
    return app;
}

CuratedFeed::Entry fetchedEntry(CuratedFeed::Check check, CuratedFeed::Entry::Fields fields = {}) {
    fields.bundleID = "com.example.tool";
    fields.name = "Tool";
    fields.check = std::move(check);
    return CuratedFeed::Entry(std::move(fields));
}

const char* kVendorJson = R"({"version": "2.0", "file": "/files/Tool-2.0.dmg"})";

TEST_F(FetchedCheckFixture, ScrapedChecksReadTheirAddressAsTheEntrySays) {
    server.get("/by-major.json").body(kVendorJson);
    server.get("/latest.json").body(kVendorJson);
    const CuratedFeed::Check json{.type = "json",
                                  .url = "https://vendor.example.com/latest.json",
                                  .path = "version",
                                  .downloadPath = "file"};

    // An entry that names the installed major reads `feed`, never `url`.
    for (auto fields : {CuratedFeed::Entry::Fields{.installedMajor = "1"},
                        CuratedFeed::Entry::Fields{.installedMajor = "one"}}) {
        EXPECT_EQ(CuratedFetchedChecks::scrapedRelease(fetchedEntry(json, fields),
                                                       fetchedCheckApp(), inputs()),
                  std::nullopt);
    }
    EXPECT_EQ(requestCount(), 0u);
    auto byMajor = json;
    byMajor.feed = "https://vendor.example.com/by-major.json";
    const auto release = CuratedFetchedChecks::scrapedRelease(
        fetchedEntry(byMajor, {.selfUpdating = true, .installedMajor = "1"}), fetchedCheckApp(),
        inputs());
    ASSERT_TRUE(release);
    RemoteRelease expected;
    expected.latestVersion = "2.0";
    expected.downloadURL = Url::parse("https://vendor.example.com/files/Tool-2.0.dmg");
    expected.isSelfUpdating = true;
    EXPECT_EQ(*release, expected);
    EXPECT_EQ(server.requestsTo("GET", "/latest.json").size(), 0u);
    EXPECT_EQ(server.requestsTo("GET", "/by-major.json").size(), 1u);

    // Only https is fetched: no other scheme, no text that is not an address.
    for (const char* address : {"http://vendor.example.com/latest.json", "file:///etc/hosts",
                                " https://vendor.example.com/latest.json", "latest.json"}) {
        auto other = json;
        other.url = address;
        EXPECT_EQ(
            CuratedFetchedChecks::scrapedRelease(fetchedEntry(other), fetchedCheckApp(), inputs()),
            std::nullopt)
            << address;
    }
    // AUS and per-macOS checks read only `feed`.
    const CuratedFeed::Check aus{.type = "aus", .url = "https://vendor.example.com/latest.json"};
    EXPECT_EQ(CuratedFetchedChecks::ausRelease(fetchedEntry(aus), fetchedCheckApp(), inputs()),
              std::nullopt);
    EXPECT_EQ(
        CuratedFetchedChecks::perMacOSRelease(
            fetchedEntry({.type = "permacos", .url = "https://vendor.example.com/latest.json"}),
            fetchedCheckApp(), "14.5", inputs()),
        std::nullopt);
    EXPECT_EQ(server.requestsTo("GET", "/latest.json").size(), 0u);
}

TEST_F(FetchedCheckFixture, AMissingTemplatedDownloadGivesTheManualPage) {
    server.get("/page.html").body("<!DOCTYPE html><p>Tool 2.0</p>");
    const CuratedFeed::Check regex{.type = "regex",
                                   .url = "https://vendor.example.com/page.html",
                                   .pattern = R"(Tool ([0-9.]+))"};
    const auto templated = [&](std::optional<Url> page) {
        return fetchedEntry(regex, {.download = "https://vendor.example.com/Tool-{version}.dmg",
                                    .page = std::move(page)});
    };
    const Url entryPage = *Url::parse("https://vendor.example.com/tool");

    templatedAnswer = Answer::missing;
    auto release =
        CuratedFetchedChecks::scrapedRelease(templated(entryPage), fetchedCheckApp(), inputs());
    ASSERT_TRUE(release);
    EXPECT_EQ(release->downloadURL, std::nullopt);
    EXPECT_EQ(release->manualPage, entryPage);
    EXPECT_EQ(release->needsAppleSilicon, std::nullopt);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], *Url::parse("https://vendor.example.com/Tool-2.0.dmg"));

    // Without a page of its own, the web page that was read stands in.
    release =
        CuratedFetchedChecks::scrapedRelease(templated(std::nullopt), fetchedCheckApp(), inputs());
    EXPECT_EQ(release->manualPage, Url::parse("https://vendor.example.com/page.html"));

    // Served or unknown keeps the address, without a manual page.
    for (auto answer : {Answer::served, Answer::unknown}) {
        templatedAnswer = answer;
        release =
            CuratedFetchedChecks::scrapedRelease(templated(entryPage), fetchedCheckApp(), inputs());
        EXPECT_EQ(release->downloadURL, Url::parse("https://vendor.example.com/Tool-2.0.dmg"));
        EXPECT_EQ(release->manualPage, std::nullopt);
    }
    // A release that is not newer is never asked about.
    asked.clear();
    templatedAnswer = Answer::missing;
    release = CuratedFetchedChecks::scrapedRelease(templated(entryPage), fetchedCheckApp("2.0"),
                                                   inputs());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(release->downloadURL, Url::parse("https://vendor.example.com/Tool-2.0.dmg"));
}

TEST_F(FetchedCheckFixture, OnlyAScrapedCheckOnGitHubsAPIMapsItsRateLimit) {
    server.get("/repos/o/r/releases/latest").status(429).header("Retry-After", "90");
    server.get("/feed.xml").status(429).header("Retry-After", "30");
    server.get("/gone.json").status(404);
    gitHubToken = "secret-token";

    const CuratedFeed::Check onGitHub{.type = "json",
                                      .url = "https://API.GitHub.com/repos/o/r/releases/latest",
                                      .path = "tag_name"};
    try {
        (void)CuratedFetchedChecks::scrapedRelease(fetchedEntry(onGitHub), fetchedCheckApp(),
                                                   inputs());
        ADD_FAILURE() << "a rate limit is an error";
    } catch (const GitHubSourceError& error) {
        EXPECT_EQ(error.kind(), GitHubSourceErrorKind::rateLimited);
        EXPECT_EQ(error.retryAfterSeconds(), 90);
        EXPECT_EQ(error.credential(), GitHubCredential::token);
    }

    // A status outside 2xx is an error of the check, not "nothing".
    const CuratedFeed::Check gone{
        .type = "json", .url = "https://vendor.example.com/gone.json", .path = "v"};
    try {
        (void)CuratedFetchedChecks::scrapedRelease(fetchedEntry(gone), fetchedCheckApp(), inputs());
        ADD_FAILURE() << "404 is an error";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error, HTTPError::status(404));
    }
    // Rate limits elsewhere, and of any other check, pass unchanged.
    const CuratedFeed::Check aus{.type = "aus", .feed = "https://vendor.example.com/feed.xml"};
    try {
        (void)CuratedFetchedChecks::ausRelease(fetchedEntry(aus), fetchedCheckApp(), inputs());
        ADD_FAILURE() << "a rate limit is an error";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error, HTTPError::rateLimited(30));
    }
    const CuratedFeed::Check elsewhere{
        .type = "regex", .url = "https://vendor.example.com/feed.xml", .pattern = "(x)"};
    try {
        (void)CuratedFetchedChecks::scrapedRelease(fetchedEntry(elsewhere), fetchedCheckApp(),
                                                   inputs());
        ADD_FAILURE() << "a rate limit is an error";
    } catch (const HTTPError& error) {
        EXPECT_EQ(error.kind(), HTTPErrorKind::rateLimited);
    }
}

TEST_F(FetchedCheckFixture, AusAndPerMacOSAnswersBecomeReleases) {
    server.get("/update.xml")
        .body(R"(<updates><update appVersion="128.0.1" displayVersion="128.0.1 ESR"
                 buildID="20240801123456"/></updates>)");
    server.get("/none.xml").body("<updates></updates>");
    server.get("/dl/128.0.1/128.0.1%20ESR/").body(R"(<a href="Tool-arm64.dmg">x</a>)");
    server.get("/macos.html")
        .body(testing::deflatedText("<li>macOS 13: 4.1</li><li>macOS 14: 5.2</li>", 31));

    const CuratedFeed::Check aus{
        .type = "aus",
        .downloadPatterns = CuratedFeed::ChipMap{{"arm64", R"p(href="([^"]+)")p"}},
        .downloadPage = "https://vendor.example.com/dl/{version}/{displayVersion}/",
        .feed = "https://vendor.example.com/update.xml"};
    const auto release = CuratedFetchedChecks::ausRelease(fetchedEntry(aus, {.minimumOS = "12.0"}),
                                                          fetchedCheckApp(), inputs());
    ASSERT_TRUE(release);
    EXPECT_EQ(release->latestVersion, "128.0.1");
    EXPECT_EQ(release->buildVersion, "20240801123456");
    EXPECT_EQ(release->minSystemVersion, "12.0");
    EXPECT_EQ(release->downloadURL,
              Url::parse("https://vendor.example.com/dl/128.0.1/128.0.1%20ESR/Tool-arm64.dmg"));
    EXPECT_EQ(release->readForMacOSMajor, std::nullopt);

    // On Intel the entry names Apple-silicon downloads alone, or the one found names them.
    const auto intel =
        CuratedFetchedChecks::ausRelease(fetchedEntry(aus), fetchedCheckApp(), inputs("x86_64"));
    ASSERT_TRUE(intel);
    EXPECT_EQ(intel->downloadURL, std::nullopt);
    EXPECT_EQ(intel->needsAppleSilicon, true);
    auto withIntelKey = aus;
    withIntelKey.downloadPatterns = CuratedFeed::ChipMap{{"x86_64", R"p(href="([^"]+)")p"}};
    const auto refused = CuratedFetchedChecks::ausRelease(fetchedEntry(withIntelKey),
                                                          fetchedCheckApp(), inputs("x86_64"));
    EXPECT_EQ(refused->downloadURL, std::nullopt);
    EXPECT_EQ(refused->needsAppleSilicon, true);

    auto empty = aus;
    empty.feed = "https://vendor.example.com/none.xml";
    EXPECT_EQ(CuratedFetchedChecks::ausRelease(fetchedEntry(empty), fetchedCheckApp(), inputs()),
              std::nullopt);

    // Per-macOS: the gzip page is read for this major, which is also the minimum.
    const CuratedFeed::Check perMacOS{.type = "permacos",
                                      .pattern = R"(macOS {macOSMajor}: ([^<]*)<)",
                                      .feed = "https://vendor.example.com/macos.html"};
    const auto macOS = CuratedFetchedChecks::perMacOSRelease(
        fetchedEntry(perMacOS,
                     {.download = "https://vendor.example.com/{macOSMajor}/T-{version}.zip",
                      .minimumOS = "10.15"}),
        fetchedCheckApp(), "14.5", inputs());
    ASSERT_TRUE(macOS);
    EXPECT_EQ(macOS->latestVersion, "5.2");
    EXPECT_EQ(macOS->minSystemVersion, "14");
    EXPECT_EQ(macOS->readForMacOSMajor, "14");
    EXPECT_EQ(macOS->downloadURL, Url::parse("https://vendor.example.com/14/T-5.2.zip"));
    EXPECT_EQ(CuratedFetchedChecks::perMacOSRelease(fetchedEntry(perMacOS), fetchedCheckApp(),
                                                    "15.0", inputs()),
              std::nullopt);
    const auto before = requestCount();
    EXPECT_EQ(CuratedFetchedChecks::perMacOSRelease(fetchedEntry(perMacOS), fetchedCheckApp(),
                                                    "Sonoma", inputs()),
              std::nullopt);
    EXPECT_EQ(requestCount(), before);
}

TEST_F(FetchedCheckFixture, DownloadPagesAndOversizedBodies) {
    const std::string huge(CuratedFetchedChecks::kInflationLimit + 1, 'a');
    server.get("/big.json").body(testing::deflatedText(huge, 31));
    server.get("/small.json").body(R"({"v": "3.0 beta"})");
    server.get("/dl/3.0%20beta").body(testing::deflatedText(huge, 31));
    server.get("/missing.json").body(R"({"v": "3.0"})");
    server.get("/dl/3.0").status(404);

    const CuratedFeed::Check big{
        .type = "json", .url = "https://vendor.example.com/big.json", .path = "v"};
    try {
        (void)CuratedFetchedChecks::scrapedRelease(fetchedEntry(big), fetchedCheckApp(), inputs());
        ADD_FAILURE() << "an oversized document is an error";
    } catch (const CuratedFeedError& error) {
        EXPECT_EQ(error.kind(), CuratedFeedErrorKind::badRule);
    }
    // An oversized or missing page is only no page; the version slot is path-encoded.
    for (const char* document : {"small.json", "missing.json"}) {
        const CuratedFeed::Check paged{.type = "json",
                                       .url = std::string("https://vendor.example.com/") + document,
                                       .path = "v",
                                       .downloadPath = "file",
                                       .downloadPage = "https://vendor.example.com/dl/{version}"};
        const auto release = CuratedFetchedChecks::scrapedRelease(
            fetchedEntry(paged, {.download = "https://vendor.example.com/T.zip"}),
            fetchedCheckApp(), inputs());
        ASSERT_TRUE(release) << document;
        EXPECT_EQ(release->downloadURL, Url::parse("https://vendor.example.com/T.zip")) << document;
    }
    EXPECT_EQ(server.requestsTo("GET", "/dl/3.0%20beta").size(), 1u);
    EXPECT_EQ(server.requestsTo("GET", "/dl/3.0").size(), 1u);

    // A display-version slot outside an AUS check means no page at all.
    server.get("/displayed.json").body(R"({"v": "3.0"})");
    const CuratedFeed::Check displayed{
        .type = "json",
        .url = "https://vendor.example.com/displayed.json",
        .path = "v",
        .downloadPage = "https://vendor.example.com/dl/{displayVersion}"};
    const auto before = requestCount();
    EXPECT_TRUE(
        CuratedFetchedChecks::scrapedRelease(fetchedEntry(displayed), fetchedCheckApp(), inputs()));
    EXPECT_EQ(requestCount(), before + 1);
}

TEST_F(FetchedCheckFixture, ARegexBetaPatternHoldsToTheStableLineUnlessTheCopyIsAhead) {
    server.get("/notes.html").body("<p>Stable: 2.0</p><p>Beta: 2.1b3</p>");
    CuratedFeed::Check regex{.type = "regex",
                             .url = "https://vendor.example.com/notes.html",
                             .pattern = R"(Stable: ([0-9.]+))",
                             .betaPattern = R"(Beta: ([^<]+)<)"};
    struct Case {
        const char* installed;
        std::optional<bool> held;
        std::optional<std::vector<std::string>> beta;
    };
    const std::vector<Case> cases = {
        {"1.0", true, std::vector<std::string>{"2.1b3"}},
        {"unknown", true, std::vector<std::string>{"2.1b3"}},
        {"2.1", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto release = CuratedFetchedChecks::scrapedRelease(
            fetchedEntry(regex), fetchedCheckApp(c.installed), inputs());
        ASSERT_TRUE(release) << c.installed;
        EXPECT_EQ(release->heldToStableLine, c.held) << c.installed;
        EXPECT_EQ(release->unchosenChannelVersions, c.beta) << c.installed;
    }
    regex.betaPattern = R"(Gamma: ([^<]+)<)";
    const auto noBeta =
        CuratedFetchedChecks::scrapedRelease(fetchedEntry(regex), fetchedCheckApp(), inputs());
    EXPECT_EQ(noBeta->heldToStableLine, true);
    EXPECT_EQ(noBeta->unchosenChannelVersions, std::nullopt);

    server.get("/notes.json").body(R"({"v": "2.0", "note": "Beta: 2.1b3<"})");
    const CuratedFeed::Check json{.type = "json",
                                  .url = "https://vendor.example.com/notes.json",
                                  .path = "v",
                                  .betaPattern = R"(Beta: ([^<]+)<)"};
    const auto fromJson =
        CuratedFetchedChecks::scrapedRelease(fetchedEntry(json), fetchedCheckApp(), inputs());
    EXPECT_EQ(fromJson->heldToStableLine, std::nullopt);
    EXPECT_EQ(fromJson->unchosenChannelVersions, std::nullopt);
}

}  // namespace
}  // namespace quellmark
