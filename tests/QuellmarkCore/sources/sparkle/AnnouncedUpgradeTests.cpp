#include "QuellmarkCore/models/AnnouncedUpgrade.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastAnnouncement.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using Row = AnnouncedUpgrade::Row;

Url upgradeUrl(std::string_view text) {
    return *Url::parse(text);
}

AppcastItem informational(std::optional<std::string> shortVersion,
                          std::optional<std::string> link = std::nullopt,
                          std::optional<std::string> title = std::nullopt) {
    AppcastItem item;
    item.shortVersionString = std::move(shortVersion);
    if (link) {
        item.link = Url::parse(*link);
    }
    item.title = std::move(title);
    return item;
}

Row row(std::string id, std::string name, std::string path,
        std::optional<AnnouncedUpgrade> upgrade = std::nullopt) {
    Row r;
    r.appID = id;
    r.bundleID = id;
    r.displayName = std::move(name);
    r.path = std::move(path);
    r.isUpToDate = true;
    if (upgrade) {
        r.reportedUpgrades = {std::nullopt, std::move(upgrade)};
    }
    return r;
}

TEST(AnnouncedUpgrade, Reading) {
    struct Case {
        const char* name;
        AppcastItem item;
        std::optional<std::string> installed;
        bool betas;
        std::optional<AnnouncedUpgrade> expected;
    } cases[] = {
        {"next major", informational(" 5.0\t", "https://tool.example/5", "Tool 5"), "4.2", false,
         AnnouncedUpgrade{"5.0", "Tool 5", upgradeUrl("https://tool.example/5")}},
        {"same major", informational("4.9"), "4.2", false, std::nullopt},
        {"older major", informational("3.0"), "4.2", false, std::nullopt},
        {"installed has no number", informational("5.0"), "unknown", false, std::nullopt},
        {"installed absent", informational("5.0"), std::nullopt, false, std::nullopt},
        {"no display version", informational(std::nullopt), "4.2", false, std::nullopt},
        {"blank display version", informational(" "), "4.2", false, std::nullopt},
        {"prerelease without betas", informational("5.0 beta 1"), "4.2", false, std::nullopt},
        {"prerelease with betas", informational("5.0 beta 1"), "4.2", true,
         AnnouncedUpgrade{"5.0 beta 1", std::nullopt, std::nullopt}},
        {"capital HTTPS page kept", informational("5.0", "HTTPS://tool.example/5"), "4.2", false,
         AnnouncedUpgrade{"5.0", std::nullopt, upgradeUrl("https://tool.example/5")}},
        {"http page dropped, announcement kept", informational("5.0", "http://tool.example/5"),
         "4.2", false, AnnouncedUpgrade{"5.0", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppcastAnnouncement::reading(c.item, c.installed, c.betas), c.expected);
    }

    const AnnouncedUpgrade five{"5.0", std::nullopt, std::nullopt};
    EXPECT_TRUE(five.isAhead("unknown"));
    EXPECT_TRUE(five.isAhead(std::nullopt));
    EXPECT_TRUE(five.isAhead("4.9"));
    EXPECT_FALSE(five.isAhead("5.1"));
    EXPECT_TRUE((AnnouncedUpgrade{"next", std::nullopt, std::nullopt}).isAhead("9"));
}

TEST(AnnouncedUpgrade, Name) {
    struct Case {
        const char* version;
        std::optional<std::string> title;
        std::string expected;
    } cases[] = {
        {"5.0", "  Tool 5 ", "Tool 5"},
        {"5.0", "Tool 2025", "Tool 5"},
        {"5.0", std::nullopt, "Tool 5"},
        {"5.0", "The big one", "Tool 5"},
        {"next", "Tool 5", "Tool"},
        {"next", std::nullopt, "Tool"},
        {"5.0", "Studio Pro 5", "Studio Pro 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.value_or("(none)"));
        EXPECT_EQ((AnnouncedUpgrade{c.version, c.title, std::nullopt}).name("Tool"), c.expected);
    }
    EXPECT_EQ((AnnouncedUpgrade{"5.0", std::nullopt, std::nullopt}).sourceLine("Tool"),
              "Announces Tool 5 as an upgrade with no download for this copy, so it is not "
              "offered as an update");
}

TEST(AnnouncedUpgrade, RowTexts) {
    const AnnouncedUpgrade five{"5.0", std::nullopt, upgradeUrl("https://tool.example/5")};
    Row plain = row("com.example.tool", "Tool", "/Applications/Tool.app", five);
    EXPECT_EQ(AnnouncedUpgrade::rowLine(plain), "Up to date; Tool 5 is available as an upgrade");
    EXPECT_EQ(AnnouncedUpgrade::spokenLine(plain), "Tool 5 is available as an upgrade");
    EXPECT_EQ(AnnouncedUpgrade::pageLine(plain), "Tool 5 is available as a separate upgrade");
    EXPECT_EQ(AnnouncedUpgrade::learnMoreHelp(plain), "Opens the developer's page about Tool 5");
    EXPECT_EQ(AnnouncedUpgrade::learnMorePage(plain), upgradeUrl("https://tool.example/5"));

    // An offered update that reaches the announced major hides it everywhere.
    Row reaching = plain;
    reaching.isUpToDate = false;
    reaching.update = Row::OfferedRelease{std::nullopt, "5.1"};
    EXPECT_EQ(AnnouncedUpgrade::announced(reaching), std::nullopt);
    EXPECT_EQ(AnnouncedUpgrade::rowLine(reaching), std::nullopt);
    EXPECT_EQ(AnnouncedUpgrade::learnMoreHelp(reaching), std::nullopt);

    // A bare build number never hides it; the row still has an update, so no page.
    Row build = plain;
    build.update = Row::OfferedRelease{true, "5100"};
    EXPECT_EQ(AnnouncedUpgrade::announced(build), five);
    EXPECT_TRUE(AnnouncedUpgrade::learnMoreHelp(build).has_value());
    EXPECT_EQ(AnnouncedUpgrade::learnMorePage(build), std::nullopt);

    Row notUpToDate = plain;
    notUpToDate.isUpToDate = false;
    EXPECT_EQ(AnnouncedUpgrade::learnMorePage(notUpToDate), std::nullopt);

    const Row none = row("com.example.tool", "Tool", "/Applications/Tool.app");
    EXPECT_EQ(AnnouncedUpgrade::rowLine(none), std::nullopt);
    EXPECT_EQ(AnnouncedUpgrade::pageLine(none), std::nullopt);
    EXPECT_EQ(AnnouncedUpgrade::learnMorePage(none), std::nullopt);
    EXPECT_FALSE(AnnouncedUpgrade::successorInstalled(none, std::vector<Row>{none}));
}

TEST(AnnouncedUpgrade, SuccessorInstalled) {
    const AnnouncedUpgrade titled{"5.0", "Tool 5", std::nullopt};
    const Row tool = row("com.example.tool", "Tool", "/Applications/Tool.app", titled);
    struct Case {
        const char* name;
        Row other;
        bool expected;
    } cases[] = {
        {"same shown name in /Applications",
         row("com.example.tool5", "tool 5", "/Applications/Whatever.app"), true},
        {"same bundle file name in /Applications",
         row("com.example.tool5", "Renamed", "/Applications/Tool 5.app"), true},
        {"same name in the user's Applications",
         row("com.example.tool5", "Tool 5", "/Users/me/Applications/Tool 5.app"), false},
        {"other name", row("com.example.other", "Tool 4", "/Applications/Tool 4.app"), false},
        {"the row itself does not count", row("com.example.tool", "Tool 5", "/Applications/T.app"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Row> rows{tool, c.other};
        EXPECT_EQ(AnnouncedUpgrade::successorInstalled(tool, rows), c.expected);
    }

    // With a successor table entry only the successor's identifier counts, in any case.
    const AnnouncedUpgrade three{"3.0", std::nullopt, std::nullopt};
    const Row jar = row("com.iconjar.IconJar2", "IconJar", "/Applications/IconJar.app", three);
    const Row sameName = row("com.example.fake", "IconJar 3", "/Applications/IconJar 3.app");
    const Row successor = row("COM.ICONJAR.ICONJAR3", "Whatever", "/Users/me/Apps/X.app");
    EXPECT_FALSE(AnnouncedUpgrade::successorInstalled(jar, std::vector<Row>{jar, sameName}));
    EXPECT_TRUE(AnnouncedUpgrade::successorInstalled(jar, std::vector<Row>{jar, successor}));
}

TEST(AnnouncedUpgrade, Json) {
    const AnnouncedUpgrade full{"5.0", "Tool 5", upgradeUrl("https://tool.example/5")};
    const nlohmann::json encoded = full;
    EXPECT_EQ(encoded,
              nlohmann::json::parse(
                  R"({"version":"5.0","title":"Tool 5","page":"https://tool.example/5"})"));
    EXPECT_EQ(encoded.get<AnnouncedUpgrade>(), full);

    const AnnouncedUpgrade bare{"5.0", std::nullopt, std::nullopt};
    EXPECT_EQ(nlohmann::json(bare), nlohmann::json::parse(R"({"version":"5.0"})"));
    EXPECT_EQ(nlohmann::json::parse(R"({"version":"5.0","title":null,"other":1})")
                  .get<AnnouncedUpgrade>(),
              bare);

    for (const char* bad :
         {R"({"title":"x"})", R"({"version":5})", R"({"version":"5","title":3})",
          R"({"version":"5","page":"not a url"})", R"({"version":"5","page":1})", R"("5.0")"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(nlohmann::json::parse(bad).get<AnnouncedUpgrade>(), JsonDecodeError);
    }
}

}  // namespace
}  // namespace quellmark
