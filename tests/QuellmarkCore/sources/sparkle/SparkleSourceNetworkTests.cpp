// The appcast source against a real loopback HTTPS server: feeds are read over https only, web
// pages and other bodies are told apart, a missing recovered feed is no failure, and a stop ends
// a fetch under way. Real host names reach the server through connect-to entries and the test CA.

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "QuellmarkCore/sources/SparkleSourceError.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quellmark::testing {
namespace {

using namespace std::chrono_literals;

const std::string kAppcast = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>
<item><sparkle:version>210</sparkle:version><sparkle:shortVersionString>2.1</sparkle:shortVersionString>
<enclosure url="http://cdn.example.com/Tool-2.1.zip" length="10"/></item>
</channel></rss>)";

struct SparkleSourceNetworkTest : ::testing::Test {
    TestHttpServer server{TestCertificateAuthority::shared()};
    TempDir dir;
    std::optional<std::string> defaultsFeed;

    std::shared_ptr<CachingHTTPClient> client() {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        configuration.connectTo = {connectToFor("example.com", server),
                                   // reaches the server, whose certificate does not name it
                                   connectToFor("unnamed.test", server)};
        CachingHTTPClient::Options options;
        options.cacheDirectory = dir / "HTTPCache";
        options.session = std::make_shared<HTTPSession>(configuration);
        return std::make_shared<CachingHTTPClient>(options);
    }

    SparkleSource source() {
        return SparkleSource(
            client(), "14.0", "arm64", SourceChannelPreference::stable,
            SparkleFeedRecovery(
                {}, [this](const std::string&, const std::string&) { return defaultsFeed; }));
    }
};

template <class Error>
std::optional<Error> thrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
    }
    return std::nullopt;
}

TEST_F(SparkleSourceNetworkTest, FeedsAreReadOverHttpsOnly) {
    server.get("/appcast.xml").body(kAppcast).times(2);
    server.get("/missing.xml").status(404);
    server.get("/page.xml")
        .body(
            "\n<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Moved</title></head>"
            "<body>Our downloads moved.<br></body></html>");
    server.get("/notes.txt").body("version 2.1 is out");
    const auto feeds = source();
    const auto read = [&](const char* address) { return feeds.release(*Url::parse(address)); };

    for (const char* plain :
         {"http://example.com/appcast.xml", "HTTP://example.com:80/appcast.xml"}) {
        const auto release = read(plain);
        ASSERT_TRUE(release.has_value()) << plain;
        EXPECT_EQ(release->latestVersion, "2.1");
        EXPECT_EQ(release->appcastURL, Url::parse(plain))
            << "the release names the feed as the application gives it";
        EXPECT_EQ(release->downloadURL, Url::parse("http://cdn.example.com/Tool-2.1.zip"))
            << "a plain-http download is passed on as written, for the download stage to judge";
    }

    const struct {
        const char* address;
        SparkleSourceErrorKind kind;
    } refused[] = {
        {"http://example.com:8080/appcast.xml", SparkleSourceErrorKind::insecureFeed},
        {"http://unnamed.test/appcast.xml", SparkleSourceErrorKind::insecureFeed},
        {"https://example.com/page.xml", SparkleSourceErrorKind::webPageNotFeed},
    };
    for (const auto& row : refused) {
        const auto error = thrownBy<SparkleSourceError>([&] { read(row.address); });
        ASSERT_TRUE(error.has_value()) << row.address;
        EXPECT_EQ(error->kind(), row.kind) << row.address;
    }
    const auto missing = thrownBy<HTTPError>([&] { read("http://example.com/missing.xml"); });
    ASSERT_TRUE(missing.has_value()) << "an https form that answers 404 is no insecure feed";
    EXPECT_EQ(missing->statusCode(), 404);
    EXPECT_TRUE(thrownBy<AppcastError>([&] { read("https://example.com/notes.txt"); }));
    EXPECT_TRUE(server.requestsTo("GET", "/appcast.xml").size() == 2u)
        << "the 8080 address was never asked";
}

TEST_F(SparkleSourceNetworkTest, AMissingRecoveredFeedIsNoFailureButABrokenOneIs) {
    const auto bundle = BundleBuilder("Tool")
                            .info({{"CFBundleExecutable", "Tool"}})
                            .file("Contents/Frameworks/Sparkle.framework/Sparkle", "")
                            .build(dir / "Applications");
    InstalledApp app;
    app.id = app.bundleID = "com.example.Tool";
    app.name = "Tool";
    app.path = Url::fileUrl(bundle);
    defaultsFeed = "https://example.com/defaults.xml";
    auto feeds = source();

    server.get("/defaults.xml").status(404).times(1);
    EXPECT_EQ(feeds.latestRelease(app, {}, {}), std::nullopt);

    server.get("/defaults.xml").status(500).times(1);
    const auto failed = thrownBy<HTTPError>([&] { feeds.latestRelease(app, {}, {}); });
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->statusCode(), 500);
}

TEST_F(SparkleSourceNetworkTest, AStopEndsAFetchUnderWay) {
    server.get("/slow.xml").delay(30s).body(kAppcast);
    auto feeds = source();
    InstalledApp app;
    app.id = "com.example.Tool";
    app.sparkleFeedURL = Url::parse("https://example.com/slow.xml");

    std::stop_source stop;
    std::exception_ptr thrown;
    std::thread check([&] {
        try {
            feeds.latestRelease(app, stop.get_token(), {});
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    EXPECT_TRUE(server.waitForRequest("GET", "/slow.xml"));
    stop.request_stop();
    check.join();
    ASSERT_TRUE(thrown);
    EXPECT_THROW(std::rethrow_exception(thrown), CancelledError);
}

}  // namespace
}  // namespace quellmark::testing
