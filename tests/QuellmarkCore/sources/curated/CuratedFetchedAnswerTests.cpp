#include "QuellmarkCore/sources/curated/CuratedFeed.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/QuellmarkCore/sources/curated/GzipText.hpp"
#include "tests/QuellmarkCore/sources/curated/SignedDocumentFixture.hpp"

namespace quellmark::testing {
namespace {

constexpr const char* kCataloguePath = "/signed/curated.json";

// The maker's catalogue as served: every check type in use, one entry with values this build
// refuses, and advisories of which one is unusable.
constexpr const char* kServedCatalogue = R"json({
  "formatVersion": 2,
  "apps": [
    {"bundleID": "org.example.browser", "name": "Browser",
     "check": {"type": "aus", "feed": "https://aus.example/update.xml"},
     "download": "https://dl.example/browser-{version}.dmg", "minimumOS": "12.0"},
    {"bundleID": "com.example.tool", "name": "Tool",
     "check": {"type": "json", "url": "https://tool.example/latest.json.gz",
               "path": "release.version", "downloadPaths": {"arm64": "release.arm"}}},
    {"bundleID": "com.example.studio", "name": "Studio",
     "check": {"type": "permacos", "feed": "https://studio.example/downloads",
               "pattern": "macOS {macOSMajor}: ([0-9.]+)"},
     "installedMajor": "3"},
    {"bundleID": "com.example.notes", "name": "Notes",
     "check": {"type": "regex", "url": "https://notes.example/", "pattern": "Version ([0-9.]+)",
               "betaPattern": "Beta ([0-9.a-z]+)", "minimumOSPattern": "macOS ([0-9.]+)",
               "feed": "http://notes.example/plain"},
     "downloads": {"universal": "https://notes.example/{version}.zip"}},
    {"bundleID": "com.example.suite.*", "name": "Suite", "check": {"type": "managed"},
     "updater": {"name": "Suite Hub", "bundleID": "com.example.hub"}},
    {"bundleID": "com.example.old", "name": "Old", "check": {"type": "discontinued"},
     "page": "https://example.com/farewell"}
  ],
  "security": [
    {"bundleID": "com.example.tool", "name": "Tool", "fixedIn": "2.0.1",
     "advisoryURL": "https://tool.example/advisory", "published": "2024-05-02", "source": "vendor"},
    {"bundleID": "com.example.tool", "name": "Tool", "fixedIn": "2.0.2",
     "advisoryURL": "https://tool.example/advisory", "published": "2024-05-32", "source": "vendor"}
  ]
})json";

struct CuratedFetchedFixture : SignedDocumentFixture {
    std::shared_ptr<SignedDocumentLoader<CuratedFeed>> makeCatalogueLoader() {
        SignedDocumentLoader<CuratedFeed>::Settings settings;
        settings.client = client;
        settings.documentURL = url(kCataloguePath);
        settings.signatureURL = CuratedSigning::signatureURL(settings.documentURL);
        settings.publicKey = keys.publicKey;
        settings.cacheLifetime = kSignedDocumentCacheLifetime;
        settings.failureLifetime = kSignedDocumentFailureLifetime;
        settings.clock = clock;
        return std::make_shared<SignedDocumentLoader<CuratedFeed>>(std::move(settings));
    }

    void serveCatalogue(std::string_view document) {
        server.get(kCataloguePath).body(std::string(document));
        server.get(std::string(kCataloguePath) + ".sig").body(signatureOf(document));
    }

    /// The body served at `path`, fetched over the loopback server.
    std::string fetched(const char* path, std::string body) {
        server.get(path).body(std::move(body));
        const auto bytes = client->get(url(path));
        EXPECT_TRUE(bytes) << path;
        return bytes ? textOf(*bytes) : std::string();
    }
};

TEST_F(CuratedFetchedFixture, TheSignedCatalogueDecodesThroughTheLoader) {
    serveCatalogue(kServedCatalogue);
    const auto feed = makeCatalogueLoader()->load();
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->formatVersion, 2);
    ASSERT_EQ(feed->apps.size(), 6u);
    EXPECT_EQ(feed->apps[0].check.feed, "https://aus.example/update.xml");
    EXPECT_EQ(feed->apps[1].check.downloadPaths, (CuratedFeed::ChipMap{{"arm64", "release.arm"}}));
    EXPECT_EQ(feed->apps[3].unreadableKeys, (std::vector<std::string>{"feed", "downloads"}));
    ASSERT_EQ(feed->security.size(), 1u);
    EXPECT_EQ(feed->security[0].fixedIn, "2.0.1");

    ManagedUpdater hub;
    hub.name = "Suite Hub";
    hub.bundleID = "com.example.hub";
    const auto suite = feed->screenSaverEntry("com.example.suite.saver");
    ASSERT_TRUE(suite);
    EXPECT_EQ(suite->managedSource(), ManagedSource::vendor(hub));
    EXPECT_EQ(feed->apps[5].managedSource(),
              ManagedSource::discontinued(Url::parse("https://example.com/farewell")));

    InstalledApp studio;
    studio.shortVersion = "3.4";
    EXPECT_TRUE(feed->apps[2].answers(studio));
    studio.shortVersion = "4.0";
    EXPECT_FALSE(feed->apps[2].answers(studio));
}

TEST_F(CuratedFetchedFixture, ACatalogueWithOneBrokenEntryIsNeverServed) {
    serveCatalogue(R"({"formatVersion": 2, "apps": [
        {"bundleID": "a", "name": "A", "check": {"type": "json"}},
        {"bundleID": "b", "name": "B", "check": {"type": "json"}, "download": 5}]})");
    EXPECT_THROW(makeCatalogueLoader()->load(), JsonDecodeError);
}

TEST_F(CuratedFetchedFixture, EachCheckRuleYieldsAVersionFromAFetchedAnswer) {
    serveCatalogue(kServedCatalogue);
    const auto feed = makeCatalogueLoader()->load();
    const auto& apps = feed->apps;

    const auto aus = CuratedRule::ausUpdate(fetched("/aus/update.xml",
                                                    R"(<?xml version="1.0" encoding="UTF-8"?>
<updates>
  <update type="minor" displayVersion="130.0.1" appVersion="130.0.1" buildID="20241010151400">
    <patch type="complete" URL="https://dl.example/browser.mar" size="1"/>
  </update>
</updates>)"));
    ASSERT_TRUE(aus);
    EXPECT_EQ(aus->appVersion, "130.0.1");
    EXPECT_EQ(aus->buildID, "20241010151400");

    const std::string gzipped = fetched(
        "/tool/latest.json.gz",
        gzipOf(R"({"release": {"version": "2.0.3", "arm": "https://tool.example/a.zip"}})"));
    ASSERT_TRUE(gzipped.starts_with("\x1F\x8B"));
    EXPECT_EQ(CuratedRule::evaluate(apps[1].check, CuratedRule::inflatedGzip(gzipped, 4'194'304)),
              "2.0.3");

    const std::string downloads =
        fetched("/studio/downloads", "<ul><li>macOS 15: 3.6</li><li>macOS 14: 3.5.2</li></ul>");
    EXPECT_FALSE(CuratedRule::isWebPage(downloads));
    EXPECT_EQ(CuratedRule::perMacOSVersion(apps[2].check, "14", downloads), "3.5.2");
    EXPECT_EQ(CuratedRule::perMacOSVersion(apps[2].check, "13", downloads), std::nullopt);

    const std::string notes = fetched(
        "/notes/", "<!DOCTYPE html><p>Version 7.2 \x96 Beta 7.3b2 \x96 needs macOS 13.0</p>");
    EXPECT_TRUE(CuratedRule::isWebPage(notes));
    const auto version = CuratedRule::evaluate(apps[3].check, notes);
    EXPECT_EQ(version, "7.2");
    EXPECT_EQ(CuratedRule::betaVersion(apps[3].check, version, notes), "7.3b2");
    EXPECT_EQ(CuratedRule::minimumOS(apps[3], notes), "13.0");
    EXPECT_EQ(CuratedRule::minimumOS(apps[0], notes), "12.0");
}

}  // namespace
}  // namespace quellmark::testing
