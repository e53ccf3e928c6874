#include "QuellmarkCore/sidebar/SelectedAppMenuModel.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

namespace quellmark {
namespace {

using MenuKind = ScanResult::StoredStatus::Kind;
using Command = SelectedAppCommand;

// A scan of three applications: "b.one" and "c.two" offer updates, "a.plain" does not.
struct MenuScan {
    std::map<std::string, ScanResult::StoredStatus, std::less<>> rows{
        {"a.plain", testing::plainRow("a.plain", MenuKind::upToDate)},
        {"b.one", testing::offerRow(testing::digestOffer("b.one", "2.0"))},
        {"c.two", testing::offerRow(testing::digestOffer("c.two", "5.1"))},
    };

    SelectedAppFacts facts(std::set<std::string> selection, bool shellKey = true) const {
        SelectedAppFacts facts;
        facts.isShellWindow = shellKey;
        if (selection.size() == 1) {
            facts.inspectedAppID = *selection.begin();
        }
        facts.selection = std::move(selection);
        facts.status = [this](std::string_view id) -> std::optional<ScanResult::StoredStatus> {
            const auto found = rows.find(id);
            if (found == rows.end()) {
                return std::nullopt;
            }
            return found->second;
        };
        facts.homePage = [](const ScanResult::StoredStatus& row) -> std::optional<Url> {
            return Url::parse("https://example.com/" + row.app.id);
        };
        return facts;
    }
};

std::vector<bool> enabledItems(const SelectedAppMenuState& menu) {
    std::vector<bool> enabled;
    for (const SelectedAppMenuItem& item : menu.items) {
        enabled.push_back(item.enabled);
    }
    return enabled;
}

TEST(SelectedAppMenuState, ItemsFollowTheSelection) {
    const MenuScan scan;
    struct Case {
        const char* what;
        SelectedAppFacts facts;
        std::vector<bool> enabled;
        std::string skipTitle;
        std::string ignoreTitle;
    };
    const std::vector<Case> cases{
        {"one application with an update",
         scan.facts({"b.one"}),
         {true, true, true, true, true, true, true},
         "Skip Version 2.0",
         "Ignore This App"},
        {"one application without an update",
         scan.facts({"a.plain"}),
         {true, true, true, true, false, true, true},
         "Skip This Version",
         "Ignore This App"},
        {"two selected: only skip and ignore, counting both",
         scan.facts({"b.one", "c.two"}),
         {false, false, false, false, true, true, false},
         "Skip These 2 Versions",
         "Ignore 2 Apps"},
        {"another window is key",
         scan.facts({"b.one"}, false),
         {false, false, false, false, false, false, false},
         "Skip This Version",
         "Ignore This App"},
        {"the only selected id is gone from the scan",
         scan.facts({"z.gone"}),
         {false, false, false, false, false, false, false},
         "Skip This Version",
         "Ignore This App"},
    };
    for (const Case& c : cases) {
        const auto menu = selected_app_menu::state(c.facts);
        EXPECT_EQ(enabledItems(menu), c.enabled) << c.what;
        EXPECT_EQ(menu.item(Command::skipVersion).title, c.skipTitle) << c.what;
        EXPECT_EQ(menu.item(Command::ignore).title, c.ignoreTitle) << c.what;
    }
    const auto menu = selected_app_menu::state(scan.facts({"b.one"}));
    std::vector<std::string> titles;
    for (const SelectedAppMenuItem& item : menu.items) {
        titles.push_back(item.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Open App", "Show in Finder", "Open Homepage",
                                                "Rescan This App", "Skip Version 2.0",
                                                "Ignore This App", "Report a Problem\u2026"}));
}

TEST(SelectedAppMenuState, AvailabilitiesDisableOpenAndRescan) {
    const MenuScan scan;
    auto facts = scan.facts({"b.one"});
    facts.openAvailability = [](const std::string&) { return OpenApp::Availability::beingUpdated; };
    facts.rescanAvailability = [](const InstalledApp&) {
        return SingleAppRescan::Availability::checkingEveryApp;
    };
    facts.homePage = [](const ScanResult::StoredStatus&) { return std::optional<Url>(); };
    const auto menu = selected_app_menu::state(facts);
    EXPECT_FALSE(menu.item(Command::openApp).enabled);
    EXPECT_FALSE(menu.item(Command::rescan).enabled);
    EXPECT_FALSE(menu.item(Command::openHomepage).enabled);
    EXPECT_TRUE(menu.item(Command::showInFinder).enabled);
    EXPECT_TRUE(menu.item(Command::reportProblem).enabled);
}

TEST(SelectedAppMenuState, SkipTakesTheFirstIdWithAnUpdateInSortedOrder) {
    const MenuScan scan;
    // "a.plain" sorts first but has no update; "b.one" is the first with one.
    const auto menu = selected_app_menu::state(scan.facts({"c.two", "a.plain", "b.one"}));
    ASSERT_TRUE(menu.skipUpdate);
    EXPECT_EQ(menu.skipUpdate->app.id, "b.one");
    ASSERT_TRUE(menu.ignoreApp);
    EXPECT_EQ(menu.ignoreApp->id, "a.plain");
    EXPECT_EQ(menu.item(Command::skipVersion).title, "Skip These 3 Versions");
}

TEST(SelectedAppMenuIgnore, TheTitleAndTheWayFollowTheIgnoredTargets) {
    const MenuScan scan;
    const auto withIgnored = [&](std::set<std::string> ignored) {
        auto facts = scan.facts({"a.plain", "b.one"});
        facts.ignoredIDs = std::move(ignored);
        return facts;
    };
    const struct {
        std::set<std::string> ignored;
        const char* title;
        bool stops;
    } cases[] = {
        {{}, "Ignore 2 Apps", false},
        {{"a.plain", "b.one"}, "Stop Ignoring 2 Apps", true},
        // With one of the targets ignored, only that one comes back.
        {{"b.one"}, "Stop Ignoring", true},
        // An ignored application outside the selection does not count.
        {{"c.two"}, "Ignore 2 Apps", false},
    };
    for (const auto& c : cases) {
        const auto facts = withIgnored(c.ignored);
        const auto menu = selected_app_menu::state(facts);
        ASSERT_TRUE(menu.ignoreApp);
        EXPECT_EQ(menu.item(Command::ignore).title, c.title);
        EXPECT_EQ(selected_app_menu::stopsIgnoring(*menu.ignoreApp, facts), c.stops) << c.title;
    }
}

TEST(SelectedAppMenuShortcuts, EachCommandHasItsKey) {
    using M = MenuShortcut;
    const std::vector<MenuShortcut> expected{
        {'L', M::command},
        {'S', M::command},
        {'O', M::command},
        {'R', M::option | M::command},
        {'U', M::control | M::command},
        {'G', M::option | M::command},
        {'B', M::command},
    };
    std::vector<MenuShortcut> actual;
    for (const Command command : kSelectedAppCommands) {
        actual.push_back(shortcut(command));
    }
    EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace quellmark
