// Which sidebar rows are listed and offered back, the two layout presets, and the places inside
// the settings.
#include "QuellmarkCore/presence/SidebarLayout.hpp"

#include <gtest/gtest.h>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {
namespace {

using Row = SidebarRow;

TEST(SidebarLayoutTests, RowsListedAndPagesLeft) {
    using sidebar_visibility::leavesPage;
    using sidebar_visibility::shows;
    const std::set<Row> hidden{Row::steam};
    EXPECT_TRUE(shows(Row::steam, hidden, false, true));  // the page on screen is always listed
    EXPECT_FALSE(shows(Row::steam, hidden, true, false));
    EXPECT_FALSE(shows(Row::docker, hidden, false, false));
    EXPECT_TRUE(shows(Row::docker, hidden, true, false));

    const std::set<Row> before{Row::docker};
    const std::set<Row> hidingSteam{Row::docker, Row::steam};
    EXPECT_TRUE(leavesPage(Row::steam, before, hidingSteam));
    EXPECT_FALSE(leavesPage(Row::history, before, hidingSteam));
    EXPECT_FALSE(leavesPage(Row::docker, hidingSteam, before));  // un-hiding
    EXPECT_FALSE(leavesPage(Row::docker, before, hidingSteam));  // was hidden already
    EXPECT_FALSE(leavesPage(std::nullopt, before, hidingSteam));
}

TEST(SidebarLayoutTests, OnlyHiddenSpecialPagesWithAReasonAreOfferedBack) {
    const std::set<Row> hidden{Row::sources, Row::homebrew, Row::phoneApps, Row::docker,
                               Row::majorVersions, Row::testFlight};
    const std::map<Row, bool> reasons{{Row::sources, true},     {Row::homebrew, true},
                                      {Row::phoneApps, true},   {Row::docker, false},
                                      {Row::testFlight, true},  {Row::steam, true}};
    EXPECT_EQ(sidebar_visibility::offeredBack(hidden, reasons),
              (std::vector<Row>{Row::phoneApps, Row::testFlight}));
    int special = 0;
    for (const Row row : allCases<Row>()) {
        special += sidebar_visibility::isSpecialPage(row) ? 1 : 0;
    }
    EXPECT_EQ(special, 10);
}

TEST(SidebarLayoutTests, PresetsApplyAndMatch) {
    for (const LayoutPreset preset : allCases<LayoutPreset>()) {
        UpdatePreferences preferences;
        preferences.hiddenSidebarRows = {Row::history, Row::macOS, Row::steam};
        layout_preset::changes(preset).apply(preferences);
        EXPECT_EQ(layout_preset::matching(preferences), preset) << rawValue(preset);
        // No preset touches the macOS row.
        EXPECT_FALSE(preferences.sidebarShows(Row::macOS)) << rawValue(preset);
        EXPECT_EQ(layout_preset::changes(preset).sidebarRows.count(Row::macOS), 0u);
        // ... and it plays no part in matching.
        preferences.setSidebarRow(Row::macOS, true);
        EXPECT_EQ(layout_preset::matching(preferences), preset) << rawValue(preset);
    }

    UpdatePreferences simple;
    layout_preset::changes(LayoutPreset::simple).apply(simple);
    std::set<Row> expectedHidden;
    for (const Row row : allCases<Row>()) {
        if (isAdvancedRow(row)) {
            expectedHidden.insert(row);
        }
    }
    EXPECT_EQ(simple.hiddenSidebarRows, expectedHidden);
    EXPECT_EQ(expectedHidden.size(), 11u);
    EXPECT_FALSE(simple.showHeaderSummary);
    EXPECT_FALSE(simple.showRowNotes);

    // Everything shown but row notes off: the person's own layout.
    UpdatePreferences own;
    own.showRowNotes = false;
    EXPECT_EQ(layout_preset::matching(own), std::nullopt);
    own.showRowNotes = true;
    EXPECT_EQ(layout_preset::matching(own), LayoutPreset::everything);
    own.setSidebarRow(Row::history, false);
    EXPECT_EQ(layout_preset::matching(own), std::nullopt);
    own.setSidebarRow(Row::history, true);
    EXPECT_TRUE(own.hiddenSidebarRows.empty());
}

TEST(SidebarLayoutTests, SettingsTabsAndDestinations) {
    EXPECT_EQ(settings_tab::storageKey, "settingsTab");
    EXPECT_EQ(fromRawValue<SettingsTab>("privacy"), SettingsTab::privacy);
    EXPECT_EQ(fromRawValue<SettingsTab>("Privacy"), std::nullopt);
    struct Case {
        SettingsDestination destination;
        SettingsTab tab;
        std::optional<AdvancedSetting> setting;
        std::optional<AdvancedSettingsGroup> reveals;
    } cases[] = {
        {SettingsDestination::manualSources, SettingsTab::updates, AdvancedSetting::manualSources,
         AdvancedSettingsGroup::updates},
        {SettingsDestination::homebrewForOtherApps, SettingsTab::updates,
         AdvancedSetting::homebrewForOtherApps, AdvancedSettingsGroup::updates},
        {SettingsDestination::whatIsSent, SettingsTab::privacy, std::nullopt, std::nullopt},
        {SettingsDestination::updateAllHomebrew, SettingsTab::updates, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_destination::tab(c.destination), c.tab) << rawValue(c.destination);
        EXPECT_EQ(settings_destination::advancedSetting(c.destination), c.setting)
            << rawValue(c.destination);
        EXPECT_EQ(settings_destination::revealsAdvanced(c.destination), c.reveals)
            << rawValue(c.destination);
    }
}

}  // namespace
}  // namespace quellmark
