#include "QuellmarkCore/sources/curated/CuratedFeed.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quellmark::testing {
namespace {

using Entry = CuratedFeed::Entry;
using Keys = std::vector<std::string>;

// One entry of a "json" check, with the members of the patches set over it (null included).
nlohmann::json catalogueEntryJson(const char* entryPatch = "{}", const char* checkPatch = "{}") {
    auto entry = nlohmann::json::parse(R"({
        "bundleID": "com.example.app", "name": "App",
        "check": {"type": "json", "url": "https://example.com/v.json", "path": "version"}})");
    const auto checkMembers = nlohmann::json::parse(checkPatch);
    for (const auto& [key, value] : checkMembers.items()) {
        entry["check"][key] = value;
    }
    const auto entryMembers = nlohmann::json::parse(entryPatch);
    for (const auto& [key, value] : entryMembers.items()) {
        entry[key] = value;
    }
    return entry;
}

nlohmann::json catalogueWith(std::vector<nlohmann::json> apps) {
    return {{"formatVersion", 1}, {"apps", std::move(apps)}};
}

CuratedFeed readCatalogue(const nlohmann::json& document) {
    return document.get<CuratedFeed>();
}

nlohmann::json advisoryJson(const char* patch = "{}") {
    auto record = nlohmann::json::parse(R"({
        "bundleID": "com.example.app", "name": "App", "fixedIn": "2.1",
        "advisoryURL": "https://example.com/advisory", "published": "2024-03-01",
        "source": "vendor"})");
    const auto members = nlohmann::json::parse(patch);
    for (const auto& [key, value] : members.items()) {
        record[key] = value;
    }
    return record;
}

struct CatalogueDecodingRow {
    const char* name;
    const char* entryPatch;
    const char* checkPatch;
    bool documentFails = false;
    Keys unreadableKeys = {};
    bool unreadableVerdict = false;
};

const CatalogueDecodingRow kCatalogueDecodingRows[] = {
    // A wrong value of a strict key fails the whole document.
    {"BundleIDNumber", R"({"bundleID": 5})", "{}", true},
    {"NameNull", R"({"name": null})", "{}", true},
    {"CheckText", R"({"check": "json"})", "{}", true},
    {"DownloadNumber", R"({"download": 5})", "{}", true},
    {"SelfUpdatingText", R"({"selfUpdating": "yes"})", "{}", true},
    {"CheckTypeNull", "{}", R"({"type": null})", true},
    {"CheckUrlNumber", "{}", R"({"url": 3})", true},
    {"CheckPathList", "{}", R"({"path": ["a"]})", true},
    {"CheckPatternNumber", "{}", R"({"pattern": 1})", true},
    {"CheckDownloadPatternBool", "{}", R"({"downloadPattern": true})", true},
    {"CheckMinimumOSPatternObject", "{}", R"({"minimumOSPattern": {}})", true},
    {"CheckTokenBool", "{}", R"({"token": true})", true},
    // Dropped without trace.
    {"MinimumOSNumber", R"({"minimumOS": 14})", "{}"},
    {"OwnUpdaterText", R"({"ownUpdater": "yes"})", "{}"},
    // Dropped as a verdict that cannot be read.
    {"PageHttp", R"({"page": "http://example.com/gone"})", "{}", false, {}, true},
    {"PageNumber", R"({"page": 3})", "{}", false, {}, true},
    {"PageNull", R"({"page": null})", "{}", false, {}, false},
    {"UpdaterBlankName", R"({"updater": {"name": " \n"}})", "{}", false, {}, true},
    {"UpdaterHttpUrl",
     R"({"updater": {"name": "U", "url": "http://u.example"}})",
     "{}",
     false,
     {},
     true},
    {"UpdaterText", R"({"updater": "U"})", "{}", false, {}, true},
    {"UpdaterNameNumber", R"({"updater": {"name": 3}})", "{}", false, {}, true},
    {"UpdaterBundleIDNumber",
     R"({"updater": {"name": "U", "bundleID": 3}})",
     "{}",
     false,
     {},
     true},
    {"UpdaterNull", R"({"updater": null})", "{}", false, {}, false},
    // Dropped and named.
    {"DownloadsUniversal",
     R"({"downloads": {"universal": "https://example.com/a.dmg"}})",
     "{}",
     false,
     {"downloads"}},
    {"DownloadsEmpty", R"({"downloads": {}})", "{}", false, {"downloads"}},
    {"DownloadsHttp",
     R"({"downloads": {"arm64": "http://example.com/a.dmg"}})",
     "{}",
     false,
     {"downloads"}},
    {"DownloadsArmVersion", R"({"downloads": {"arm64": "https://example.com/{version}.dmg"}})",
     "{}"},
    {"InstalledMajorText", R"({"installedMajor": "5"})", "{}"},
    {"InstalledMajorPadded", R"({"installedMajor": " 5 "})", "{}"},
    {"InstalledMajorFraction", R"({"installedMajor": "5.0"})", "{}", false, {"installedMajor"}},
    {"InstalledMajorSigned", R"({"installedMajor": "+5"})", "{}", false, {"installedMajor"}},
    {"InstalledMajorEmpty", R"({"installedMajor": ""})", "{}", false, {"installedMajor"}},
    {"InstalledMajorBlank", R"({"installedMajor": "  "})", "{}", false, {"installedMajor"}},
    {"InstalledMajorNumber", R"({"installedMajor": 5})", "{}", false, {"installedMajor"}},
    {"DownloadPathNumber", "{}", R"({"downloadPath": 3})", false, {"downloadPath"}},
    {"DownloadPathsUniversal",
     "{}",
     R"({"downloadPaths": {"universal": "a.b"}})",
     false,
     {"downloadPaths"}},
    {"DownloadPatternsBlank",
     "{}",
     R"({"downloadPatterns": {"arm64": " "}})",
     false,
     {"downloadPatterns"}},
    {"DownloadPageOtherBraces",
     "{}",
     R"({"downloadPage": "https://example.com/{build}"})",
     false,
     {"downloadPage"}},
    {"DownloadPageFilled", "{}", R"({"downloadPage": "https://example.com/{version}"})"},
    {"FeedHttp", "{}", R"({"feed": "http://example.com/feed"})", false, {"feed"}},
    {"BetaFeedNumber", "{}", R"({"betaFeed": 5})", false, {"betaFeed"}},
    {"BetaPatternBlank", "{}", R"({"betaPattern": "\t"})", false, {"betaPattern"}},
    {"KeysInReadingOrder",
     R"({"downloads": {"universal": "https://example.com/a"}, "installedMajor": "5.0"})",
     R"({"downloadPage": "ftp://example.com/{version}", "betaFeed": "http://example.com/beta"})",
     false,
     {"downloadPage", "betaFeed", "downloads", "installedMajor"}},
    {"EveryCheckKey",
     "{}",
     R"({"betaPattern": "", "betaFeed": 1, "feed": 2, "downloadPage": 3,
         "downloadPatterns": 4, "downloadPaths": 5, "downloadPath": 6})",
     false,
     {"downloadPath", "downloadPaths", "downloadPatterns", "downloadPage", "feed", "betaFeed",
      "betaPattern"}},
};

TEST(CuratedFeedTest, EachKeyIsReadWithItsOwnStrictness) {
    for (const auto& row : kCatalogueDecodingRows) {
        SCOPED_TRACE(row.name);
        const auto document = catalogueWith({catalogueEntryJson(row.entryPatch, row.checkPatch)});
        if (row.documentFails) {
            EXPECT_THROW(readCatalogue(document), JsonDecodeError);
            continue;
        }
        const auto feed = readCatalogue(document);
        ASSERT_EQ(feed.apps.size(), 1u);
        const auto& entry = feed.apps[0];
        EXPECT_EQ(entry.unreadableKeys, row.unreadableKeys);
        EXPECT_EQ(entry.unreadableVerdict, row.unreadableVerdict);
        const bool majorRefused = std::find(row.unreadableKeys.begin(), row.unreadableKeys.end(),
                                            "installedMajor") != row.unreadableKeys.end();
        EXPECT_EQ(entry.installedMajorUnreadable, majorRefused);
        // A refused value is never kept.
        for (const auto& key : row.unreadableKeys) {
            const auto written = nlohmann::json(entry);
            EXPECT_FALSE(written.contains(key) || written["check"].contains(key)) << key;
        }
    }
}

TEST(CuratedFeedTest, ReadValuesAreKeptAsWritten) {
    const auto feed = readCatalogue(catalogueWith({catalogueEntryJson(R"({
        "download": "https://example.com/{version}.dmg", "selfUpdating": true,
        "minimumOS": "12.0", "ownUpdater": false, "installedMajor": " 5 ",
        "page": "  https://Example.com/app ",
        "updater": {"name": " Vendor Hub ", "bundleID": "  ", "url": "https://hub.example"},
        "downloads": {"arm64": "https://example.com/{version}-arm.dmg"}})",
                                                                      R"({
        "betaFeed": " https://example.com/beta.xml", "betaPattern": " b(\\d+) ",
        "downloadPaths": {"x86_64": "a.b"}})")}));
    const auto& entry = feed.apps.at(0);
    EXPECT_EQ(entry.download, "https://example.com/{version}.dmg");
    EXPECT_EQ(entry.selfUpdating, true);
    EXPECT_EQ(entry.minimumOS, "12.0");
    EXPECT_EQ(entry.ownUpdater, false);
    EXPECT_EQ(entry.installedMajor, " 5 ");
    EXPECT_EQ(entry.page, Url::parse("https://example.com/app"));
    ManagedUpdater hub;
    hub.name = "Vendor Hub";
    hub.url = Url::parse("https://hub.example");
    EXPECT_EQ(entry.updater, hub);  // a blank bundle identifier is no identifier
    EXPECT_EQ(entry.downloads,
              (CuratedFeed::ChipMap{{"arm64", "https://example.com/{version}-arm.dmg"}}));
    EXPECT_EQ(entry.check.betaFeed, " https://example.com/beta.xml");
    EXPECT_EQ(entry.check.betaPattern, " b(\\d+) ");
    EXPECT_EQ(entry.check.downloadPaths, (CuratedFeed::ChipMap{{"x86_64", "a.b"}}));
    EXPECT_TRUE(entry.unreadableKeys.empty());
    EXPECT_FALSE(entry.unreadableVerdict);
}

TEST(CuratedFeedTest, TheDocumentNeedsAnIntegerFormatVersionAndAListOfApps) {
    const std::pair<const char*, bool> rows[] = {
        {R"({"formatVersion": 1, "apps": []})", true},
        {R"({"formatVersion": -7, "apps": []})", true},
        {R"({"formatVersion": 9007199254740993, "apps": []})", true},
        {R"({"formatVersion": "1", "apps": []})", false},
        {R"({"apps": []})", false},
        {R"({"formatVersion": 1})", false},
        {R"({"formatVersion": 1, "apps": {}})", false},
        {R"({"formatVersion": 1, "apps": null})", false},
        {R"([])", false},
    };
    for (const auto& [text, reads] : rows) {
        if (reads) {
            EXPECT_NO_THROW(readCatalogue(nlohmann::json::parse(text))) << text;
        } else {
            EXPECT_THROW(readCatalogue(nlohmann::json::parse(text)), JsonDecodeError) << text;
        }
    }
    EXPECT_EQ(
        readCatalogue(nlohmann::json::parse(R"({"formatVersion": 42, "apps": []})")).formatVersion,
        42);
}

TEST(CuratedFeedTest, SecurityListsAreCappedAtTwoHundredElementsUsableOrNot) {
    const auto withSecurity = [](nlohmann::json security) {
        auto document = catalogueWith({});
        document["security"] = std::move(security);
        return readCatalogue(document).security.size();
    };
    EXPECT_EQ(readCatalogue(catalogueWith({})).security.size(), 0u);
    EXPECT_EQ(withSecurity("advisories"), 0u);
    EXPECT_EQ(withSecurity(nullptr), 0u);
    EXPECT_EQ(withSecurity({advisoryJson(), 5, advisoryJson(R"({"source": "Vendor"})")}), 1u);

    nlohmann::json firstTenUnusable = nlohmann::json::array();
    for (int i = 0; i < 250; ++i) {
        firstTenUnusable.push_back(i < 10 ? advisoryJson(R"({"fixedIn": " "})") : advisoryJson());
    }
    EXPECT_EQ(withSecurity(firstTenUnusable), 190u);

    nlohmann::json unusableFirst = nlohmann::json::array();
    for (int i = 0; i < 210; ++i) {
        unusableFirst.push_back(i < 200 ? nlohmann::json("x") : advisoryJson());
    }
    EXPECT_EQ(withSecurity(unusableFirst), 0u);
}

TEST(CuratedFeedTest, SecurityRecordsMustBeUsableAndAreTrimmed) {
    const std::pair<const char*, bool> rows[] = {
        {"{}", true},
        {R"({"source": "sofa"})", true},
        {R"({"advisoryURL": "HTTPS://example.com/advisory"})", true},
        {R"({"source": "Vendor"})", false},
        {R"({"source": "cve"})", false},
        {R"({"published": "2024-2-5"})", false},
        {R"({"published": "2024-02-30"})", false},
        {R"({"published": "2023-02-29"})", false},
        {R"({"published": "2024-02-29"})", true},
        {R"({"published": "2024/03/01"})", false},
        {R"({"advisoryURL": "http://example.com/advisory"})", false},
        {R"({"advisoryURL": "https://"})", false},
        {R"({"fixedIn": "  "})", false},
        {R"({"name": ""})", false},
        {R"({"bundleID": "\n"})", false},
        {R"({"name": 5})", false},
        {R"({"source": null})", false},
    };
    for (const auto& [patch, usable] : rows) {
        if (usable) {
            EXPECT_NO_THROW(advisoryJson(patch).get<CuratedFeed::SecurityRecord>()) << patch;
            continue;
        }
        try {
            advisoryJson(patch).get<CuratedFeed::SecurityRecord>();
            ADD_FAILURE() << patch << " was read";
        } catch (const JsonDecodeError&) {
        }
    }
    try {
        advisoryJson(R"({"source": "Vendor"})").get<CuratedFeed::SecurityRecord>();
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.key(), "bundleID");
        EXPECT_STREQ(error.what(), "not a security record this build can use");
    }

    const auto record = advisoryJson(R"({
        "bundleID": " com.example.app ", "name": "\tApp\n", "fixedIn": " 2.1 ",
        "advisoryURL": " https://example.com/advisory ", "published": " 2024-03-01 ",
        "source": " sofa "})")
                            .get<CuratedFeed::SecurityRecord>();
    EXPECT_EQ(record, (CuratedFeed::SecurityRecord{"com.example.app", "App", "2.1",
                                                   *Url::parse("https://example.com/advisory"),
                                                   "2024-03-01", "sofa"}));
}

TEST(CuratedFeedTest, PublishedDatesAreMidnightUtcOfRealDays) {
    using namespace std::chrono;
    EXPECT_EQ(CuratedFeed::SecurityRecord::publishedDate("2024-03-01"),
              Date(sys_days(year{2024} / March / 1)));
    for (const char* text : {"2024-3-01", "2024-03-01 ", "2024-13-01", "2024-00-10", "2024-04-31",
                             "0000-01-01", "２０２４-03-01", "2024-03-1a", ""}) {
        EXPECT_FALSE(CuratedFeed::SecurityRecord::publishedDate(text)) << text;
    }
    CuratedFeed::SecurityRecord record;
    record.published = "1999-12-31";
    EXPECT_EQ(record.publishedDate(), Date(sys_days(year{1999} / December / 31)));
}

TEST(CuratedFeedTest, TheConstructorKeepsTheFirstTwoHundredRecords) {
    std::vector<CuratedFeed::SecurityRecord> records(201);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].fixedIn = std::to_string(i);
    }
    const CuratedFeed capped(1, {}, records);
    ASSERT_EQ(capped.security.size(), 200u);
    EXPECT_EQ(capped.security.back().fixedIn, "199");
    records.pop_back();
    EXPECT_EQ(CuratedFeed(1, {}, records).security, records);
}

TEST(CuratedFeedTest, AnEntryAnswersCopiesOfItsInstalledMajor) {
    const auto entryWithMajor = [](std::optional<std::string> major) {
        return Entry({.bundleID = "com.example.app",
                      .name = "App",
                      .check = {.type = "json"},
                      .installedMajor = std::move(major)});
    };
    const auto copy = [](const char* version) {
        InstalledApp app;
        app.shortVersion = version;
        return app;
    };
    const std::tuple<std::optional<std::string>, const char*, bool> rows[] = {
        {"5", "5.2.1", true},     {"5", "6.0", false},   {"5", "beta", false},
        {" 5\t", "5", true},      {"05", "5.0", true},   {std::nullopt, "6.0", true},
        {std::nullopt, "", true}, {"5.0", "5.0", false}, {"+5", "5", false},
        {"", "5", false},         {"  ", "5", false},
    };
    for (const auto& [major, version, answers] : rows) {
        EXPECT_EQ(entryWithMajor(major).answers(copy(version)), answers)
            << major.value_or("(none)") << " for " << version;
    }
    // The same holds for a refused value read from JSON.
    const auto read =
        readCatalogue(catalogueWith({catalogueEntryJson(R"({"installedMajor": 5})")}));
    EXPECT_FALSE(read.apps.at(0).answers(copy("5")));
}

TEST(CuratedFeedTest, TheConstructorRecordsAnInstalledMajorThatIsNoWholeNumber) {
    CuratedFeed::Check check{.type = "sparkle"};
    check.unreadableKeys = {"betaFeed"};
    const Entry entry({.bundleID = "a", .name = "A", .check = check, .installedMajor = "5.0"});
    EXPECT_EQ(entry.installedMajor, "5.0");
    EXPECT_TRUE(entry.installedMajorUnreadable);
    EXPECT_EQ(entry.unreadableKeys, (Keys{"betaFeed", "installedMajor"}));
    EXPECT_FALSE(entry.unreadableVerdict);
}

TEST(CuratedFeedTest, ManagedSourcesComeFromManagedAndDiscontinuedChecks) {
    ManagedUpdater hub;
    hub.name = "Hub";
    const auto page = Url::parse("https://example.com/end");
    const auto entryOf = [&](const char* type, bool withUpdater, bool withPage) {
        return Entry({.bundleID = "a",
                      .name = "A",
                      .check = {.type = type},
                      .updater = withUpdater ? std::optional(hub) : std::nullopt,
                      .page = withPage ? page : std::nullopt});
    };
    EXPECT_EQ(entryOf("managed", true, false).managedSource(), ManagedSource::vendor(hub));
    EXPECT_EQ(entryOf("managed", false, true).managedSource(), std::nullopt);
    EXPECT_EQ(entryOf("discontinued", false, false).managedSource(), ManagedSource::discontinued());
    EXPECT_EQ(entryOf("discontinued", false, true).managedSource(),
              ManagedSource::discontinued(page));
    EXPECT_EQ(entryOf("Managed", true, true).managedSource(), std::nullopt);
    EXPECT_EQ(entryOf("json", true, true).managedSource(), std::nullopt);

    const auto unreadable = readCatalogue(catalogueWith({catalogueEntryJson(
        R"({"page": "http://example.com/end"})", R"({"type": "discontinued"})")}));
    EXPECT_EQ(unreadable.apps.at(0).managedSource(), std::nullopt);
}

TEST(CuratedFeedTest, OnlySparkleChecksNameABetaFeed) {
    const auto entryOf = [](const char* type, std::optional<std::string> betaFeed) {
        return Entry({.bundleID = "a", .name = "A", .check = {.type = type, .betaFeed = betaFeed}});
    };
    EXPECT_TRUE(entryOf("sparkle", "https://example.com/beta.xml").namesBetaFeed());
    EXPECT_FALSE(entryOf("sparkle", std::nullopt).namesBetaFeed());
    EXPECT_FALSE(entryOf("regex", "https://example.com/beta.xml").namesBetaFeed());
}

TEST(CuratedFeedTest, ScreenSaverEntriesPreferTheExactIdentifierThenTheLongestFamily) {
    const auto entryFor = [](const char* bundleID, const char* name) {
        return Entry({.bundleID = bundleID, .name = name, .check = {.type = "json"}});
    };
    const CuratedFeed feed(1,
                           {entryFor("com.a.*", "A family"), entryFor("com.a.b.*", "B family"),
                            entryFor("com.a.*", "A family again"), entryFor("com.*", "Too wide"),
                            entryFor("com..*", "Empty piece"), entryFor("com.x*y.*", "Star"),
                            entryFor("com.a.b.exact", "Exact")},
                           {});
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"com.a.b.saver", "B family"}, {"com.a.c", "A family"},
        {"com.a.b.exact", "Exact"},  // wins over both families, though it stands last
        {"com.a.", std::nullopt},    // the prefix itself is no member
        {"com.z", std::nullopt},       {"com.x*y.z", std::nullopt},
        {"org.a.b", std::nullopt},
    };
    for (const auto& [bundleID, name] : rows) {
        const auto found = feed.screenSaverEntry(bundleID);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, name) << bundleID;
    }
    const std::pair<const char*, std::optional<std::string>> prefixes[] = {
        {"com.vendor.*", "com.vendor."}, {"com.*", std::nullopt},    {"com..*", std::nullopt},
        {"com.ven*dor.*", std::nullopt}, {".com.a.*", std::nullopt}, {"com.vendor", std::nullopt},
        {"a.b.c.*", "a.b.c."},
    };
    for (const auto& [bundleID, prefix] : prefixes) {
        EXPECT_EQ(entryFor(bundleID, "x").familyPrefix(), prefix) << bundleID;
    }
}

TEST(CuratedFeedTest, AReadDocumentWrittenAgainReadsBackTheSame) {
    auto document = catalogueWith(
        {catalogueEntryJson(R"({
            "download": "https://example.com/{version}.dmg", "selfUpdating": false,
            "minimumOS": 13, "ownUpdater": true, "page": "https://example.com/app",
            "updater": {"name": "Hub", "bundleID": "com.hub", "url": "https://hub.example"},
            "downloads": {"arm64": "https://example.com/a.dmg", "x86_64": "bad"},
            "installedMajor": "7"})",
                            R"({"downloadPaths": {"arm64": "a.b"}, "feed": "http://x.example",
                                "betaFeed": "https://example.com/beta.xml", "token": "app"})"),
         catalogueEntryJson(R"({"bundleID": "com.example.*", "updater": "text"})")});
    document["security"] = {advisoryJson(), advisoryJson(R"({"source": "other"})")};
    const auto first = readCatalogue(document);
    const nlohmann::json written = first;
    EXPECT_FALSE(written["apps"][0].contains("downloads"));
    EXPECT_FALSE(written["apps"][0].contains("unreadableKeys"));
    EXPECT_EQ(written["apps"][0]["page"], "https://example.com/app");
    EXPECT_EQ(written["security"].size(), 1u);

    const auto second = readCatalogue(written);
    ASSERT_EQ(second.apps.size(), 2u);
    EXPECT_EQ(second.apps[0].unreadableKeys, Keys{});
    EXPECT_FALSE(second.apps[1].unreadableVerdict);
    // The bookkeeping of the first reading is all that differs.
    auto expected = first;
    for (auto& entry : expected.apps) {
        entry.unreadableKeys.clear();
        entry.check.unreadableKeys.clear();
        entry.unreadableVerdict = false;
        entry.installedMajorUnreadable = false;
    }
    EXPECT_EQ(second, expected);

    // Without advisories the key is left out, and reads back as an empty list.
    const nlohmann::json bare = CuratedFeed(3, first.apps, {});
    EXPECT_FALSE(bare.contains("security"));
    EXPECT_TRUE(readCatalogue(bare).security.empty());
}

TEST(CuratedFeedTest, ValuesBuiltByHandAreWrittenAsGiven) {
    const Entry entry({.bundleID = "a",
                       .name = "A",
                       .check = {.type = "json", .feed = "http://not-https.example"},
                       .downloads = CuratedFeed::ChipMap{{"universal", "x"}},
                       .installedMajor = "5.0"});
    const nlohmann::json written = entry;
    EXPECT_EQ(written["installedMajor"], "5.0");
    EXPECT_EQ(written["downloads"]["universal"], "x");
    EXPECT_EQ(written["check"]["feed"], "http://not-https.example");
    EXPECT_EQ(written.size(), 5u);  // bundleID, name, check, downloads, installedMajor
    EXPECT_EQ(written["check"].size(), 2u);
}

}  // namespace
}  // namespace quellmark::testing
