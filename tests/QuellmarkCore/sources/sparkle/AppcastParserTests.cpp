#include "QuellmarkCore/sources/sparkle/AppcastParser.hpp"

#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestPaths.hpp"
#include "tests/support/TestHttpServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr const char* kNs = "http://www.andymatuschak.org/xml-namespaces/sparkle";
const Url kAppcastFeed = *Url::parse("https://updates.example/app/appcast.xml");

Url appcastUrl(std::string_view text) {
    return *Url::parse(text);
}

std::string fixture(std::string_view name) {
    return readFile(std::filesystem::path(QUELLMARK_TEST_FIXTURES) / "appcasts" / name);
}

// An RSS document binding "sparkle" around the given items.
std::string rss(std::string_view items, std::string_view rootAttributes = "") {
    std::string out = "<rss version=\"2.0\" ";
    out += rootAttributes.empty() ? std::string("xmlns:sparkle=\"") + kNs + "\""
                                  : std::string(rootAttributes);
    out += "><channel>";
    out += items;
    out += "</channel></rss>";
    return out;
}

std::vector<AppcastItem> items(std::string_view xml, Strings languages = {"en"}) {
    return AppcastParser::parseFeed(xml, kAppcastFeed, languages).items;
}

AppcastItem onlyItem(std::string_view xml, Strings languages = {"en"}) {
    auto all = items(xml, std::move(languages));
    EXPECT_EQ(all.size(), 1U);
    return all.empty() ? AppcastItem{} : all.front();
}

Date utc(std::chrono::year_month_day day, std::chrono::seconds time) {
    return std::chrono::sys_days{day} + time;
}

TEST(AppcastParser, ReadsATypicalAppcastField_by_field) {
    const AppcastFeed feed =
        AppcastParser::parseFeed(fixture("typical.xml"), kAppcastFeed, {"de-DE", "en"});

    AppcastItem beta;
    beta.version = "3102";
    beta.shortVersionString = "3.1b2";
    beta.enclosures = {AppcastEnclosure{
        appcastUrl("https://updates.example/app/downloads/Editor-3.1b2.zip?src=feed&arch=arm64"),
        "c2lnbmF0dXJl", 41000123, "arm64", "macos", std::nullopt}};
    beta.minSystemVersion = "13.0";
    beta.channel = "beta";
    beta.publishedAt = utc(std::chrono::year{2024} / 5 / 14, 9h + 30min);
    beta.hardwareRequirements = Strings{"arm64"};
    beta.title = "Version 3.1 beta 2";
    beta.link = appcastUrl("https://updates.example/app/notes/3.1b2.html");

    AppcastItem stable;
    stable.version = "3040";
    stable.shortVersionString = "3.0.4";
    stable.enclosures = {
        AppcastEnclosure{appcastUrl("https://cdn.editor.example/Editor-3.0.4.dmg"),
                         "Zmlyc3Q=", 38000000, std::nullopt, std::nullopt, std::nullopt},
        AppcastEnclosure{appcastUrl("https://cdn.editor.example/Editor-3.0.4-intel.dmg"),
                         std::nullopt, 39000000, "x86_64", std::nullopt, std::nullopt},
    };
    stable.maxSystemVersion = "15";  // the minimum "unknown" is no comparable version
    stable.releaseNotesURL = appcastUrl("https://editor.example/de/notes/3.0.4.html");
    stable.descriptionHTML =
        "<h2>Fixes</h2><ul><li>Saving to &quot;iCloud&quot;</li></ul>";  // CDATA stays as written
    stable.criticalUpdate = SparkleCriticalUpdate{"3.0"};  // the marker inside deltas is ignored
    stable.publishedAt = utc(std::chrono::year{2024} / 5 / 2, 17h + 5min);
    stable.title = "Version 3.0.4";

    EXPECT_EQ(feed.link, appcastUrl("https://editor.example/"));
    ASSERT_EQ(feed.items.size(), 2U);
    EXPECT_EQ(feed.items[0], beta);
    EXPECT_EQ(feed.items[1], stable);
    EXPECT_EQ(feed.sourceConfirmedAt, std::nullopt);

    // Without a feed address, relative addresses have nothing to resolve against.
    const auto bare = AppcastParser::parse(fixture("typical.xml"), {"en"});
    ASSERT_EQ(bare.size(), 2U);
    EXPECT_EQ(bare[0].downloadURL(), std::nullopt);
    EXPECT_EQ(bare[0].link, std::nullopt);
    EXPECT_EQ(bare[1].releaseNotesURL, appcastUrl("https://editor.example/notes/3.0.4.html"));
}

TEST(AppcastParser, NamespaceScopes) {
    const std::string sp = std::string("xmlns:sp=\"") + kNs + "\"";
    struct Case {
        const char* name;
        std::string xml;
        std::size_t items;
        std::string version;
        std::optional<std::string> shortVersion;
        std::optional<std::string> signature;
        bool critical;
    } cases[] = {
        {"another prefix bound to the namespace",
         rss("<item><sp:version>42</sp:version><sp:shortVersionString>4.2</sp:shortVersionString>"
             "<enclosure url=\"a.zip\" sp:edSignature=\"sig\"/><sp:criticalUpdate/></item>",
             sp),
         1, "42", "4.2", "sig", true},
        {"undeclared sparkle prefix reads, but no critical marker",
         rss("<item><sparkle:version>7</sparkle:version><sparkle:channel>beta</sparkle:channel>"
             "<enclosure url=\"a.zip\" sparkle:edSignature=\"sig\"/><sparkle:criticalUpdate/>"
             "</item>",
             "xmlns:x=\"urn:other\""),
         1, "7", std::nullopt, "sig", false},
        {"sparkle prefix bound elsewhere reads, but no critical marker",
         rss("<item><sparkle:version>8</sparkle:version><sparkle:criticalUpdate/></item>",
             "xmlns:sparkle=\"http://example.com/not-sparkle\""),
         1, "8", std::nullopt, std::nullopt, false},
        {"declaration on an inner element covers only its subtree",
         rss(std::string("<item><x xmlns:sp=\"") + kNs +
                 "\"><sp:version>1</sp:version></x><sp:shortVersionString>9</sp:shortVersionString>"
                 "<sp:criticalUpdate/></item>",
             "xmlns:z=\"urn:z\""),
         1, "1", std::nullopt, std::nullopt, false},
        {"default namespace on the root hides every item",
         rss("<item><title>T</title><enclosure url=\"a.zip\" length=\"3\"/></item>",
             std::string("xmlns=\"") + kNs + "\""),
         0, "", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto all = items(c.xml);
        ASSERT_EQ(all.size(), c.items);
        if (c.items == 0) {
            continue;
        }
        EXPECT_EQ(all[0].version, c.version);
        EXPECT_EQ(all[0].shortVersionString, c.shortVersion);
        EXPECT_EQ(all[0].edSignature(), c.signature);
        EXPECT_EQ(all[0].criticalUpdate.has_value(), c.critical);
    }
}

// The fixtures write Sparkle's namespace out in full, so a wrong constant loses their versions,
// notes and critical markers.
TEST(AppcastParser, FeedsBindingTheRealNamespaceUnderAnyPrefix) {
    const auto custom = AppcastParser::parseFeed(
        fixture("custom-prefix.xml"), appcastUrl("https://mailer.example/appcast.xml"), {"en"});
    ASSERT_EQ(custom.items.size(), 3U);
    EXPECT_EQ(custom.items[0].version, "5200");
    EXPECT_EQ(custom.items[0].shortVersionString, "5.2");
    EXPECT_EQ(custom.items[0].releaseNotesURL, appcastUrl("https://mailer.example/notes/5.2.html"));
    EXPECT_EQ(custom.items[0].edSignature(), "NS4y");
    EXPECT_EQ(custom.items[0].criticalUpdate, SparkleCriticalUpdate{});  // inside the tags
    EXPECT_EQ(custom.items[1].version, "5130");
    EXPECT_EQ(custom.items[1].criticalUpdate, SparkleCriticalUpdate{"5.1"});
    // "sparkle:" bound to another namespace: its marker is not Sparkle's.
    EXPECT_EQ(custom.items[2].version, "5100");
    EXPECT_EQ(custom.items[2].criticalUpdate, std::nullopt);

    const auto byDefault = AppcastParser::parseFeed(
        fixture("default-namespace.xml"), appcastUrl("https://viewer.example/appcast.xml"), {"en"});
    ASSERT_EQ(byDefault.items.size(), 2U);
    EXPECT_EQ(byDefault.items[0].version, "800");
    EXPECT_EQ(byDefault.items[0].shortVersionString, "8.0");
    EXPECT_EQ(byDefault.items[0].releaseNotesURL, appcastUrl("https://viewer.example/notes/8.0"));
    EXPECT_EQ(byDefault.items[0].criticalUpdate, SparkleCriticalUpdate{});
    EXPECT_EQ(byDefault.items[1].version, "790");
    EXPECT_EQ(byDefault.items[1].criticalUpdate, SparkleCriticalUpdate{"7.5"});
}

TEST(AppcastParser, DefaultNamespaceReachesElementsButNotUnprefixedAttributes) {
    // Unprefixed elements under the default namespace are Sparkle names; an unprefixed "version"
    // attribute stays plain, so this marker is the "plain version" kind and not critical.
    const auto item = onlyItem(rss(std::string("<item><v xmlns=\"") + kNs +
                                   "\"><version>5</version></v><criticalUpdate xmlns=\"" + kNs +
                                   "\" version=\"2.0\"/></item>"));
    EXPECT_EQ(item.version, "5");
    EXPECT_EQ(item.criticalUpdate, std::nullopt);

    const auto marked =
        onlyItem(rss(std::string("<item><criticalUpdate xmlns=\"") + kNs + "\"/></item>"));
    EXPECT_EQ(marked.criticalUpdate, SparkleCriticalUpdate{});
}

TEST(AppcastParser, VersionPrecedence) {
    struct Case {
        const char* name;
        std::string item;
        std::string version;
        std::optional<std::string> shortVersion;
    } cases[] = {
        {"attribute only",
         "<enclosure url=\"a\" sparkle:version=\"11\" sparkle:shortVersionString=\"1.1\"/>", "11",
         "1.1"},
        {"element beats attribute",
         "<sparkle:version>12</sparkle:version><enclosure url=\"a\" sparkle:version=\"11\"/>", "12",
         std::nullopt},
        {"first enclosure with the attribute wins",
         "<enclosure url=\"a\"/><enclosure url=\"b\" sparkle:version=\"2\"/>"
         "<enclosure url=\"c\" sparkle:version=\"3\"/>",
         "2", std::nullopt},
        {"empty display element beats attribute",
         "<sparkle:shortVersionString></sparkle:shortVersionString>"
         "<enclosure url=\"a\" sparkle:shortVersionString=\"1.1\"/>",
         "", ""},
        {"empty version element falls back to attribute",
         "<sparkle:version> </sparkle:version><enclosure url=\"a\" sparkle:version=\"4\"/>", "4",
         std::nullopt},
        {"nothing at all is still an item", "", "", std::nullopt},
        {"version inside an informational marker is not the item's",
         "<sparkle:informationalUpdate><sparkle:version>1.0</sparkle:version>"
         "</sparkle:informationalUpdate>",
         "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = onlyItem(rss("<item>" + c.item + "</item>"));
        EXPECT_EQ(item.version, c.version);
        EXPECT_EQ(item.shortVersionString, c.shortVersion);
    }
}

TEST(AppcastParser, CriticalMarkers) {
    struct Case {
        const char* name;
        std::string item;
        std::optional<SparkleCriticalUpdate> critical;
    } cases[] = {
        {"no attributes: every version", "<sparkle:criticalUpdate/>", SparkleCriticalUpdate{}},
        {"below a version", "<sparkle:criticalUpdate sparkle:version=\"2.5.1\"/>",
         SparkleCriticalUpdate{"2.5.1"}},
        {"invalid version drops it", "<sparkle:criticalUpdate sparkle:version=\"2.5b\"/>",
         std::nullopt},
        {"plain version attribute leaves it not critical",
         "<sparkle:criticalUpdate version=\"2.0\"/>", std::nullopt},
        {"inside tags counts", "<sparkle:tags><sparkle:criticalUpdate/></sparkle:tags>",
         SparkleCriticalUpdate{}},
        {"two markers cancel",
         "<sparkle:criticalUpdate/><sparkle:tags><sparkle:criticalUpdate/></sparkle:tags>",
         std::nullopt},
        {"deeper than the item does not count", "<x><sparkle:criticalUpdate/></x>", std::nullopt},
        {"inside deltas does not count",
         "<sparkle:deltas><sparkle:criticalUpdate/></sparkle:deltas>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(onlyItem(rss("<item>" + c.item + "</item>")).criticalUpdate, c.critical);
    }
}

TEST(AppcastParser, InformationalMarkers) {
    struct Case {
        const char* name;
        std::string item;
        std::optional<Strings> versions;
    } cases[] = {
        {"versions in order",
         "<sparkle:informationalUpdate><sparkle:version>1.0</sparkle:version>"
         "<sparkle:belowVersion>2.0</sparkle:belowVersion></sparkle:informationalUpdate>",
         Strings{"1.0", "<2.0"}},
        {"empty marker", "<sparkle:informationalUpdate/>", Strings{}},
        {"blank children skipped",
         "<sparkle:informationalUpdate><sparkle:version> </sparkle:version>"
         "<sparkle:belowVersion/></sparkle:informationalUpdate>",
         Strings{}},
        {"inside deltas ignored", "<sparkle:deltas><sparkle:informationalUpdate/></sparkle:deltas>",
         std::nullopt},
        {"none", "<sparkle:version>3</sparkle:version>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(onlyItem(rss("<item>" + c.item + "</item>")).informationalUpdateVersions,
                  c.versions);
    }
}

TEST(AppcastParser, EnclosureAttributes) {
    struct Case {
        const char* length;
        std::optional<std::int64_t> bytes;
    } lengths[] = {
        {"12345", 12345},
        {"+7", 7},
        {"-3", -3},
        {"12 MB", std::nullopt},
        {"", std::nullopt},
        {"1e5", std::nullopt},
        {" 5", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : lengths) {
        SCOPED_TRACE(c.length);
        const auto item = onlyItem(rss(std::string("<item><enclosure url=\"a.zip\" length=\"") +
                                       c.length + "\"/></item>"));
        EXPECT_EQ(item.fileSizeBytes(), c.bytes);
    }

    // Escaped ampersands reach the address and signature decoded exactly once.
    const auto item =
        onlyItem(rss("<item><enclosure url=\"https://d.example/get?a=1&amp;b=2&#38;c=3\""
                     " sparkle:edSignature=\"x&amp;#38;y&lt;\"/></item>"));
    EXPECT_EQ(item.downloadURL(), appcastUrl("https://d.example/get?a=1&b=2&c=3"));
    EXPECT_EQ(item.edSignature(), "x&#38;y<");
}

TEST(AppcastParser, ItemElementsAndPlacement) {
    const auto item = onlyItem(
        rss("<item><x><title>Nested</title><link>https://nested.example/</link>"
            "<pubDate>Thu, 02 May 2024 17:05:00 +0000</pubDate></x>"
            "<title></title>"
            "<sparkle:hardwareRequirements> ARM64, ,x86_64 ,</sparkle:hardwareRequirements>"
            "<sparkle:channel></sparkle:channel>"
            "<description>before<b>bold</b> after</description>"
            "<y><sparkle:version>77</sparkle:version></y>"
            "</item>"));
    EXPECT_EQ(item.title, std::nullopt);  // nested title does not count, the empty one clears
    EXPECT_EQ(item.link, std::nullopt);
    EXPECT_EQ(item.publishedAt, std::nullopt);
    EXPECT_EQ(item.hardwareRequirements, (Strings{"arm64", "x86_64"}));
    EXPECT_EQ(item.channel, "");  // present, even empty
    // Mixed content keeps only what follows the last child's start.
    EXPECT_EQ(item.descriptionHTML, "bold after");
    EXPECT_EQ(item.version, "77");  // other item elements count at any depth
}

TEST(AppcastParser, ChannelLinkIsNotResolvedAndTheFirstUsableOneWins) {
    const auto feed = AppcastParser::parseFeed(
        "<rss><channel><link>home.html</link><link>https://one.example/</link>"
        "<link>https://two.example/</link><item><link>https://item.example/</link></item>"
        "</channel></rss>",
        kAppcastFeed, {});
    EXPECT_EQ(feed.link, appcastUrl("https://one.example/"));
    ASSERT_EQ(feed.items.size(), 1U);
    EXPECT_EQ(feed.items[0].link, appcastUrl("https://item.example/"));
}

TEST(AppcastParser, LocalisedTextsFollowThePreferredLanguages) {
    const std::string three =
        rss("<item><sparkle:releaseNotesLink xml:lang=\"en\">en.html</sparkle:releaseNotesLink>"
            "<sparkle:releaseNotesLink xml:lang=\"de\">de.html</sparkle:releaseNotesLink>"
            "<sparkle:releaseNotesLink>plain.html</sparkle:releaseNotesLink>"
            "<description xml:lang=\"fr\">Bonjour</description><description>Hello</description>"
            "</item>");
    struct Case {
        Strings languages;
        std::string notes;
        std::string description;
    } cases[] = {
        {{"de-DE", "en"}, "de.html", "Hello"},
        {{"en-GB"}, "en.html", "Hello"},
        {{"fr-CA", "de"}, "de.html", "Bonjour"},
        {{"ja"}, "en.html", "Bonjour"},  // nothing serves Japanese: the first of each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front());
        const auto item = onlyItem(three, c.languages);
        EXPECT_EQ(item.releaseNotesURL, appcastUrl("https://updates.example/app/" + c.notes));
        EXPECT_EQ(item.descriptionHTML, c.description);
    }

    const auto single = onlyItem(
        rss("<item><sparkle:releaseNotesLink xml:lang=\"ja\">ja.html</sparkle:releaseNotesLink>"
            "</item>"),
        {"de"});
    EXPECT_EQ(single.releaseNotesURL, appcastUrl("https://updates.example/app/ja.html"));
}

TEST(AppcastParser, AnItemChoosesAmongItsFirst64LocalisedTexts) {
    std::string descriptions;
    for (int i = 0; i < 64; ++i) {
        descriptions += "<description xml:lang=\"en-x" + std::to_string(i) + "\">d" +
                        std::to_string(i) + "</description>";
    }
    const auto item = [&](std::string_view extra) {
        return onlyItem(rss("<item>" + descriptions + std::string(extra) + "</item>"), {"de"});
    };
    // A German text past the first 64 is never looked at; within them it is chosen.
    EXPECT_EQ(item("<description xml:lang=\"de\">Hallo</description>").descriptionHTML, "d0");
    descriptions.erase(0, descriptions.find("</description>") + 14);
    EXPECT_EQ(item("<description xml:lang=\"de\">Hallo</description>").descriptionHTML, "Hallo");
}

TEST(AppcastParser, DocumentsThatAreNoFeed) {
    for (const char* bad : {"", "not xml at all", "<rss><channel>", "<?xml version=\"1.0\"?>",
                            "<a></b>", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AppcastParser::parseFeed(bad, kAppcastFeed, {}), AppcastError);
    }
    try {
        AppcastParser::parse("<<<", {});
        FAIL() << "no error";
    } catch (const AppcastError& e) {
        EXPECT_EQ(e.kind(), AppcastErrorKind::malformed);
    }

    EXPECT_TRUE(items("<rss version=\"2.0\"><channel><title>x</title></channel></rss>").empty());
    EXPECT_TRUE(items("<!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                      "<title>Downloads</title></head><body><p>Get it</p></body></html>")
                    .empty());
}

TEST(AppcastParser, EntityExpansionIsRefusedNotExpanded) {
    // Refused before any expansion: expanding would take gigabytes, which ASan would report.
    EXPECT_THROW(AppcastParser::parseFeed(fixture("entity-expansion.xml"), kAppcastFeed, {}),
                 AppcastError);

    // One harmless declared entity is refused the same way: the document's own entities are
    // never substituted.
    EXPECT_THROW(
        AppcastParser::parseFeed("<!DOCTYPE r [<!ENTITY v \"1\">]><r>&v;</r>", kAppcastFeed, {}),
        AppcastError);
    // A declaration that is never used does no harm.
    EXPECT_EQ(items("<!DOCTYPE r [<!ENTITY v \"1\">]>" + rss("<item/>")).size(), 1U);
}

TEST(AppcastParser, ExternalEntitiesAndDtdsAreNeverFetched) {
    testing::TempDir dir;
    dir.write("secret.txt", "SECRET-CONTENT");
    testing::TestHttpServer server;  // strict: any request fails the test

    const std::string fileEntity = "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" +
                                   (dir.path() / "secret.txt").string() + "\">]>" +
                                   rss("<item><title>&s;</title></item>");
    EXPECT_THROW(AppcastParser::parseFeed(fileEntity, kAppcastFeed, {}), AppcastError);

    const std::string httpEntity = "<!DOCTYPE r [<!ENTITY s SYSTEM \"" + server.url("/e") +
                                   "\">]>" + rss("<item><title>&s;</title></item>");
    EXPECT_THROW(AppcastParser::parseFeed(httpEntity, kAppcastFeed, {}), AppcastError);

    // An external DTD is not loaded; the document itself still reads.
    const std::string externalDtd = "<!DOCTYPE rss SYSTEM \"" + server.url("/rss.dtd") + "\">" +
                                    rss("<item><title>T</title></item>");
    const auto all = items(externalDtd);
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0].title, "T");

    const std::string parameterEntity =
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + server.url("/p") + "\"> %p;]>" + rss("<item/>");
    try {
        EXPECT_EQ(items(parameterEntity).size(), 1U);
    } catch (const AppcastError&) {
        // Refusing is as good as ignoring; fetching is what must not happen.
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST(AppcastParser, Addresses) {
    struct Case {
        const char* text;
        std::optional<Url> base;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://a.example/x.zip", kAppcastFeed, "https://a.example/x.zip"},
        {"HTTPS://A.example/x.zip", std::nullopt, "https://a.example/x.zip"},
        {"x.zip", kAppcastFeed, "https://updates.example/app/x.zip"},
        {"../x.zip", kAppcastFeed, "https://updates.example/x.zip"},
        {"/root.zip", kAppcastFeed, "https://updates.example/root.zip"},
        {"//cdn.example/y.zip", kAppcastFeed, "https://cdn.example/y.zip"},
        {"x.zip", std::nullopt, std::nullopt},
        {"mailto:someone@example.com", kAppcastFeed, std::nullopt},
        {"", kAppcastFeed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = AppcastParser::address(c.text, c.base);
        EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, c.expected);
    }
}

}  // namespace
}  // namespace quellmark
