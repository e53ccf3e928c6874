#include "QuellmarkCore/sidebar/SidebarModel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using SidebarPage = LibrarySection::Page;

std::vector<LibrarySection> sectionsOf(const SidebarContent& content, SidebarGroupId id) {
    std::vector<LibrarySection> sections;
    if (const SidebarGroup* group = content.group(id)) {
        for (const SidebarRowItem& row : group->rows) {
            sections.push_back(row.section);
        }
    }
    return sections;
}

// Every page with something on it and a count of its own.
SidebarFacts busySidebarFacts() {
    SidebarFacts facts;
    facts.updatesWaiting = 7;
    facts.connectionServers = 3;
    facts.majorVersionsListed = true;
    facts.majorVersionsCount = 2;
    facts.heldBackForAppleSilicon = 1;
    facts.systemUpdatesWaiting = 1;
    facts.homebrewInstalled = true;
    facts.homebrewOutdated = 4;
    facts.steamHasGames = true;
    facts.steamUpdates = 5;
    facts.dockerAvailable = true;
    facts.dockerUpdates = 6;
    facts.audioPluginUpdates = 8;
    facts.aiPluginUpdates = 9;
    facts.screenSaverUpdates = 10;
    facts.preferencePaneUpdates = 11;
    facts.phoneAppUpdates = 12;
    facts.allApps = 40;
    facts.securityUpdates = 2;
    facts.testFlightApps = 1;
    facts.ignoredApps = 3;
    facts.uncoveredApps = 4;
    facts.sourceCounts = {{UpdateChannel::github, 2},
                          {UpdateChannel::sparkle, 5},
                          {UpdateChannel::appStore, 0},
                          {UpdateChannel::uncovered, 4}};
    return facts;
}

UpdatePreferences everyLibraryTracked() {
    UpdatePreferences preferences;
    preferences.tracksAudioPlugins = true;
    preferences.tracksAIPlugins = true;
    preferences.tracksScreenSavers = true;
    preferences.tracksPreferencePanes = true;
    preferences.setTracksPhoneApps(true);
    preferences.keepsFileChanges = true;
    return preferences;
}

TEST(SidebarModelBuild, FirstLaunchWithoutAScan) {
    const UpdatePreferences preferences;
    const auto content = sidebar_model::build({}, preferences, SidebarPage::updates);

    ASSERT_EQ(content.groups.size(), 3U);
    EXPECT_EQ(sectionsOf(content, SidebarGroupId::updates),
              (std::vector<LibrarySection>{SidebarPage::updates, SidebarPage::connections,
                                           SidebarPage::system}));
    EXPECT_EQ(sectionsOf(content, SidebarGroupId::library),
              (std::vector<LibrarySection>{SidebarPage::allApps, SidebarPage::popular,
                                           SidebarPage::security, SidebarPage::ignored,
                                           SidebarPage::uncovered, SidebarPage::history}));
    // The Sources group shows its header with no rows.
    ASSERT_NE(content.group(SidebarGroupId::sources), nullptr);
    EXPECT_TRUE(content.group(SidebarGroupId::sources)->rows.empty());
    for (const SidebarGroup& group : content.groups) {
        for (const SidebarRowItem& row : group.rows) {
            EXPECT_EQ(row.badge, 0U) << row.title;
        }
    }
    EXPECT_TRUE(content.offeredBack.empty());
}

TEST(SidebarModelBuild, GroupsListTheirRowsInOrderWithBadges) {
    const auto content =
        sidebar_model::build(busySidebarFacts(), everyLibraryTracked(), SidebarPage::updates);

    struct Expected {
        LibrarySection section;
        std::size_t badge;
        bool prominent;
    };
    const std::vector<Expected> updates{
        {SidebarPage::updates, 7, true},       {SidebarPage::connections, 3, false},
        {SidebarPage::majorVersions, 2, true}, {SidebarPage::needsAppleSilicon, 1, true},
        {SidebarPage::system, 1, true},        {SidebarPage::homebrew, 4, true},
        {SidebarPage::steam, 5, true},         {SidebarPage::docker, 6, true},
        {SidebarPage::audioPlugins, 8, true},  {SidebarPage::aiPlugins, 9, true},
        {SidebarPage::screenSavers, 10, true}, {SidebarPage::preferencePanes, 11, true},
        {SidebarPage::phoneApps, 12, true},
    };
    const std::vector<Expected> library{
        {SidebarPage::allApps, 40, false},    {SidebarPage::popular, 0, false},
        {SidebarPage::security, 2, false},    {SidebarPage::testFlight, 1, false},
        {SidebarPage::ignored, 3, false},     {SidebarPage::uncovered, 4, false},
        {SidebarPage::fileChanges, 0, false}, {SidebarPage::history, 0, false},
    };
    // Sources in channel order, channels without applications and `uncovered` left out.
    const std::vector<Expected> sources{
        {LibrarySection::source(UpdateChannel::sparkle), 5, false},
        {LibrarySection::source(UpdateChannel::github), 2, false},
    };
    for (const auto& [id, expected] :
         {std::pair{SidebarGroupId::updates, updates}, std::pair{SidebarGroupId::library, library},
          std::pair{SidebarGroupId::sources, sources}}) {
        const SidebarGroup* group = content.group(id);
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->rows.size(), expected.size()) << group->title;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const SidebarRowItem& row = group->rows[i];
            EXPECT_EQ(row.section, expected[i].section) << group->title << " row " << i;
            EXPECT_EQ(row.badge, expected[i].badge) << row.title;
            EXPECT_EQ(row.prominent, expected[i].prominent) << row.title;
            EXPECT_EQ(row.title, row.section.title());
        }
    }
    EXPECT_EQ(content.group(SidebarGroupId::updates)->title, "Updates");
    EXPECT_EQ(content.group(SidebarGroupId::library)->title, "Library");
    EXPECT_EQ(content.group(SidebarGroupId::sources)->title, "Sources");
}

TEST(SidebarModelBuild, SelectedBeatsHiddenAndMissingReasons) {
    struct Case {
        const char* what;
        LibrarySection section;
        std::set<SidebarRow> hidden;
        bool steamHasGames;
        bool checksMacOS;
        LibrarySection selection;
        bool present;
    };
    const LibrarySection steam = SidebarPage::steam;
    const LibrarySection system = SidebarPage::system;
    const LibrarySection updates = SidebarPage::updates;
    const std::vector<Case> cases{
        {"steam without games", steam, {}, false, true, updates, false},
        {"steam without games, selected", steam, {}, false, true, steam, true},
        {"steam with games", steam, {}, true, true, updates, true},
        {"steam hidden", steam, {SidebarRow::steam}, true, true, updates, false},
        {"steam hidden, selected", steam, {SidebarRow::steam}, true, true, steam, true},
        {"macOS checks off", system, {}, true, false, updates, false},
        {"macOS checks off, selected", system, {}, true, false, system, true},
        {"security hidden",
         SidebarPage::security,
         {SidebarRow::security},
         true,
         true,
         updates,
         false},
        {"updates can never go", updates, {}, false, false, SidebarPage::allApps, true},
        {"all apps can never go", SidebarPage::allApps, {}, false, false, updates, true},
    };
    for (const Case& c : cases) {
        SidebarFacts facts;
        facts.steamHasGames = c.steamHasGames;
        UpdatePreferences preferences;
        preferences.hiddenSidebarRows = c.hidden;
        preferences.checkForMacOSUpdates = c.checksMacOS;
        const auto content = sidebar_model::build(facts, preferences, c.selection);
        const SidebarRowItem* row = content.row(c.section);
        EXPECT_EQ(row != nullptr, c.present) << c.what;
        if (row && c.section.sidebarRow()) {
            // A hidden row shown only because it is selected offers to come back.
            const bool hidden = c.hidden.contains(*c.section.sidebarRow());
            ASSERT_TRUE(row->menu) << c.what;
            EXPECT_EQ(row->menu->action,
                      hidden ? HideMenuItem::Action::show : HideMenuItem::Action::hide)
                << c.what;
        }
    }
}

TEST(SidebarModelBuild, SourceRowsNeedAnApplicationAndFollowTheSourcesRow) {
    const auto github = LibrarySection::source(UpdateChannel::github);
    SidebarFacts facts;
    facts.sourceCounts = {{UpdateChannel::github, 1}, {UpdateChannel::sparkle, 3}};
    UpdatePreferences preferences;

    // Every source row's menu hides the whole group.
    auto content = sidebar_model::build(facts, preferences, SidebarPage::updates);
    const SidebarRowItem* row = content.row(github);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->menu, (HideMenuItem{"Hide Sources from Sidebar", SidebarRow::sources,
                                       HideMenuItem::Action::hide}));

    // Hidden: no group unless a source page is selected, and then only that page's row.
    preferences.setSidebarRow(SidebarRow::sources, false);
    content = sidebar_model::build(facts, preferences, SidebarPage::updates);
    EXPECT_EQ(content.group(SidebarGroupId::sources), nullptr);
    content = sidebar_model::build(facts, preferences, github);
    EXPECT_EQ(sectionsOf(content, SidebarGroupId::sources), std::vector<LibrarySection>{github});
    EXPECT_EQ(content.row(github)->menu->action, HideMenuItem::Action::show);

    // A selected channel whose last application went away loses its row, even selected.
    facts.sourceCounts.erase(UpdateChannel::github);
    preferences.setSidebarRow(SidebarRow::sources, true);
    content = sidebar_model::build(facts, preferences, github);
    EXPECT_EQ(content.row(github), nullptr);
    EXPECT_EQ(sectionsOf(content, SidebarGroupId::sources),
              std::vector<LibrarySection>{LibrarySection::source(UpdateChannel::sparkle)});
}

TEST(SidebarModelHiding, HidingTheSelectedPageGoesToUpdates) {
    const LibrarySection steam = SidebarPage::steam;
    const auto github = LibrarySection::source(UpdateChannel::github);
    struct Case {
        const char* what;
        LibrarySection selection;
        std::set<SidebarRow> before;
        std::set<SidebarRow> after;
        std::optional<LibrarySection> next;
    };
    const std::vector<Case> cases{
        {"the selected page hidden", steam, {}, {SidebarRow::steam}, SidebarPage::updates},
        {"another page hidden", steam, {}, {SidebarRow::docker}, std::nullopt},
        {"already hidden, shown because selected",
         steam,
         {SidebarRow::steam},
         {SidebarRow::steam, SidebarRow::docker},
         std::nullopt},
        {"shown again", steam, {SidebarRow::steam}, {}, std::nullopt},
        {"sources hidden from a source page",
         github,
         {},
         {SidebarRow::sources},
         SidebarPage::updates},
        {"updates has no row", SidebarPage::updates, {}, {SidebarRow::steam}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sidebar_model::pageAfterHiding(c.selection, c.before, c.after), c.next) << c.what;
    }
}

TEST(SidebarModelHiding, OfferedBackOnlyWithAReason) {
    SidebarFacts facts;
    UpdatePreferences preferences;
    preferences.hiddenSidebarRows = {SidebarRow::steam, SidebarRow::history,
                                     SidebarRow::connections, SidebarRow::testFlight,
                                     SidebarRow::majorVersions};
    facts.testFlightApps = 2;
    facts.majorVersionsListed = true;

    // Steam without games is not offered; rows outside the special pages never are.
    auto content = sidebar_model::build(facts, preferences, SidebarPage::updates);
    EXPECT_EQ(content.offeredBack,
              (std::vector<SidebarRow>{SidebarRow::majorVersions, SidebarRow::testFlight}));

    facts.steamHasGames = true;
    content = sidebar_model::build(facts, preferences, SidebarPage::updates);
    EXPECT_EQ(content.offeredBack,
              (std::vector<SidebarRow>{SidebarRow::majorVersions, SidebarRow::steam,
                                       SidebarRow::testFlight}));
    EXPECT_EQ(sidebar_model::showInSidebarTitle(SidebarRow::steam), "Show Steam in Sidebar");
    EXPECT_EQ(sidebar_model::showInSidebarTitle(SidebarRow::phoneApps),
              "Show iPhone & iPad in Sidebar");
}

TEST(SidebarModelHiding, ContextMenuPerRow) {
    struct Case {
        std::optional<SidebarRow> row;
        bool hidden;
        std::optional<HideMenuItem> menu;
    };
    const std::vector<Case> cases{
        {std::nullopt, false, std::nullopt},
        {SidebarRow::steam, false,
         HideMenuItem{"Hide from Sidebar", SidebarRow::steam, HideMenuItem::Action::hide}},
        {SidebarRow::steam, true,
         HideMenuItem{"Show in Sidebar", SidebarRow::steam, HideMenuItem::Action::show}},
        {SidebarRow::sources, false,
         HideMenuItem{"Hide Sources from Sidebar", SidebarRow::sources,
                      HideMenuItem::Action::hide}},
        {SidebarRow::sources, true,
         HideMenuItem{"Show in Sidebar", SidebarRow::sources, HideMenuItem::Action::show}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sidebar_model::hideMenu(c.row, c.hidden), c.menu);
    }
    const auto content = sidebar_model::build({}, UpdatePreferences{}, SidebarPage::updates);
    EXPECT_FALSE(content.row(SidebarPage::updates)->menu);
    EXPECT_FALSE(content.row(SidebarPage::allApps)->menu);
}

TEST(SidebarModelHiding, StoredHiddenRowsWithAnUnknownNameKeepTheOthers) {
    const testing::TempDir folder;
    const auto file = folder.write(
        "preferences.json", R"({"hiddenSidebarRows":["steam","warpDrive","sources","history"]})");
    const UpdatePreferences preferences = UpdatePreferences::load(file);
    EXPECT_EQ(preferences.hiddenSidebarRows,
              (std::set<SidebarRow>{SidebarRow::steam, SidebarRow::sources, SidebarRow::history}));

    SidebarFacts facts;
    facts.steamHasGames = true;
    facts.sourceCounts = {{UpdateChannel::github, 1}};
    const auto content = sidebar_model::build(facts, preferences, SidebarPage::updates);
    EXPECT_EQ(content.row(SidebarPage::steam), nullptr);
    EXPECT_EQ(content.row(SidebarPage::history), nullptr);
    EXPECT_EQ(content.group(SidebarGroupId::sources), nullptr);
    EXPECT_EQ(content.offeredBack, std::vector<SidebarRow>{SidebarRow::steam});
}

}  // namespace
}  // namespace quellmark
