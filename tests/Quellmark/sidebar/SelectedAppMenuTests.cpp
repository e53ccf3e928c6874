// The "App" menu over plain facts: titles, enablement and shortcuts follow the selection and the
// key window, the state of the moment decides when a command is chosen, a command the program
// cannot carry out yet stays disabled, and over a real controller skip and ignore land in its
// preferences.
#include "Quellmark/sidebar/SelectedAppMenu.hpp"

// The kit's helpers for other controller tests go unused here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"
#pragma GCC diagnostic pop

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quellmark {
namespace {

// Two applications with offers; what the actions were asked to do is written down.
struct AppMenuRig {
    std::map<std::string, ScanResult::StoredStatus, std::less<>> rows{
        {"b.one", testing::offerRow(testing::digestOffer("b.one", "2.0"))},
        {"c.two", testing::offerRow(testing::digestOffer("c.two", "3.0"))},
    };
    std::set<std::string> selection;
    bool shellKey = true;
    OpenApp::Availability availability = OpenApp::Availability::available;
    UpdatePreferences preferences;
    std::vector<std::string> opened;
    int beeps = 0;

    SelectedAppActions actions() {
        SelectedAppActions actions;
        actions.facts = [this] {
            SelectedAppFacts facts;
            facts.isShellWindow = shellKey;
            facts.selection = selection;
            if (selection.size() == 1) {
                facts.inspectedAppID = *selection.begin();
            }
            facts.status = [this](std::string_view id) -> std::optional<ScanResult::StoredStatus> {
                const auto found = rows.find(id);
                return found == rows.end() ? std::nullopt : std::optional(found->second);
            };
            facts.openAvailability = [this](const std::string&) { return availability; };
            facts.ignoredIDs = preferences.ignoredBundleIDs;
            return facts;
        };
        actions.openApp = [this](const InstalledApp& app) { opened.push_back(app.id); };
        // As the controller does: over the whole selection when the click is part of it.
        actions.ignore = [this](const InstalledApp&) {
            preferences.ignoredBundleIDs.insert(selection.begin(), selection.end());
        };
        actions.unignore = [this](const InstalledApp&) {
            for (const std::string& id : selection) {
                preferences.ignoredBundleIDs.erase(id);
            }
        };
        actions.beep = [this] { ++beeps; };
        return actions;
    }
};

TEST(SelectedAppMenu, ItemsFollowTheSelectionAndTheKeyWindow) {
    AppMenuRig rig;
    QMenu menu;
    SelectedAppMenu items(menu, rig.actions());
    auto* open = items.action(SelectedAppCommand::openApp);
    auto* ignore = items.action(SelectedAppCommand::ignore);
    EXPECT_EQ(open->text(), QStringLiteral("Open App"));
    EXPECT_EQ(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
    EXPECT_EQ(items.action(SelectedAppCommand::rescan)->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Alt+R")));
    EXPECT_EQ(items.action(SelectedAppCommand::skipVersion)->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+Meta+U")));
    EXPECT_FALSE(open->isEnabled());
    EXPECT_EQ(menu.actions().size(), 10);  // seven items, three dividers

    rig.selection = {"b.one"};
    items.refresh();
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(ignore->isEnabled());
    // Commands the program has no action for yet stay disabled.
    EXPECT_FALSE(items.action(SelectedAppCommand::rescan)->isEnabled());
    EXPECT_FALSE(items.action(SelectedAppCommand::skipVersion)->isEnabled());
    EXPECT_EQ(items.action(SelectedAppCommand::skipVersion)->text(),
              QStringLiteral("Skip Version 2.0"));

    rig.shellKey = false;
    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(ignore->isEnabled());
    EXPECT_EQ(ignore->text(), QStringLiteral("Ignore This App"));
}

TEST(SelectedAppMenu, ChosenCommandsActOnTheStateOfTheMoment) {
    AppMenuRig rig;
    rig.selection = {"b.one"};
    QMenu menu;
    SelectedAppMenu items(menu, rig.actions());

    items.action(SelectedAppCommand::openApp)->trigger();
    EXPECT_EQ(rig.opened, std::vector<std::string>{"b.one"});
    // Busy by the time it is chosen: only a beep.
    rig.availability = OpenApp::Availability::beingUpdated;
    items.action(SelectedAppCommand::openApp)->trigger();
    EXPECT_EQ(rig.opened.size(), 1U);
    EXPECT_EQ(rig.beeps, 1);

    // Ignore toggles both selected applications, and the title follows.
    rig.selection = {"b.one", "c.two"};
    items.refresh();
    EXPECT_EQ(items.action(SelectedAppCommand::ignore)->text(), QStringLiteral("Ignore 2 Apps"));
    items.action(SelectedAppCommand::ignore)->trigger();
    EXPECT_EQ(rig.preferences.ignoredBundleIDs, (std::set<std::string>{"b.one", "c.two"}));
    EXPECT_EQ(items.action(SelectedAppCommand::ignore)->text(),
              QStringLiteral("Stop Ignoring 2 Apps"));
    items.action(SelectedAppCommand::ignore)->trigger();
    EXPECT_TRUE(rig.preferences.ignoredBundleIDs.empty());
}

TEST(SelectedAppMenu, OverTheControllerSkipAndIgnoreLandInItsPreferences) {
    ControllerKit kit{controllerScan(1, {"a", "b", "c"})};
    kit.build();
    auto& controller = *kit.controller;
    bool shellKey = true;
    QMenu menu;
    SelectedAppMenu items(
        menu, controllerSelectedAppActions(kit.controller, nullptr, [&shellKey] { return shellKey; }));
    controller.setSelection({"a", "c"});
    items.refresh();
    EXPECT_FALSE(items.action(SelectedAppCommand::showInFinder)->isEnabled()) << "no opener";
    EXPECT_FALSE(items.action(SelectedAppCommand::reportProblem)->isEnabled());

    items.action(SelectedAppCommand::skipVersion)->trigger();
    EXPECT_EQ(controller.prefs().skippedVersions.size(), 2U);
    EXPECT_TRUE(controller.prefs().skippedVersions.contains("c"));
    items.action(SelectedAppCommand::ignore)->trigger();
    EXPECT_EQ(controller.prefs().ignoredBundleIDs, (UpdatePreferences::TextSet{"a", "c"}));
    EXPECT_EQ(items.action(SelectedAppCommand::ignore)->text(),
              QStringLiteral("Stop Ignoring 2 Apps"));
    items.action(SelectedAppCommand::ignore)->trigger();
    EXPECT_TRUE(controller.prefs().ignoredBundleIDs.empty());

    // Another window key: nothing applies and a chosen command changes nothing.
    shellKey = false;
    items.action(SelectedAppCommand::ignore)->trigger();
    EXPECT_TRUE(controller.prefs().ignoredBundleIDs.empty());
}

}  // namespace
}  // namespace quellmark
