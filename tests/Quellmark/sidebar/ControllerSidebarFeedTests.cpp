// The sidebar's feed over a real controller on a real environment: counts from its scan, the
// tools found at the given places, and a hidden row saved to "preferences.json" with the
// preferences-changed notice posted.
#include "Quellmark/sidebar/ControllerSidebarFeed.hpp"

#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <filesystem>

#include "Quellmark/windows/AppScenes.hpp"
#include "Quellmark/windows/ShellWindows.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "tests/Quellmark/harness/WidgetFixture.hpp"

namespace quellmark {
namespace {

TEST(ControllerSidebarFeed, ReadsTheControllerAndSavesHiddenRows) {
    ControllerKit kit(controllerScan(1, {"a", "b"}));
    kit.build();
    const auto brew = kit.dir.write("tools/brew", "#!/bin/sh\n");
    std::filesystem::permissions(brew, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    SidebarTools tools;
    tools.brew = {kit.dir / "tools/missing", brew};
    tools.docker = {kit.dir / "tools/docker"};
    const SidebarFeed feed = controllerSidebarFeed(kit.controller, tools);

    const SidebarFacts facts = feed.facts();
    EXPECT_EQ(facts.allApps, 2U);
    EXPECT_EQ(facts.updatesWaiting, kit.controller->digest().totalCount());
    EXPECT_EQ(facts.sourceCounts,
              (std::map<UpdateChannel, std::size_t>{{UpdateChannel::appStore, 2}}));
    EXPECT_TRUE(facts.homebrewInstalled);
    EXPECT_FALSE(facts.dockerAvailable);

    int notices = 0;
    const Connection counting =
        kit.environment->notices().of(ProgramNotice::preferencesChanged).connect([&notices] {
            ++notices;
        });
    feed.setSidebarRow(SidebarRow::steam, false);
    kit.queue->runUntilIdle();
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(feed.preferences().sidebarShows(SidebarRow::steam));
    kit.settleWrites();  // written off the GUI thread
    const auto saved = UpdatePreferences::load(kit.dir.path() / UpdatePreferences::fileName);
    EXPECT_TRUE(saved.hiddenSidebarRows.contains(SidebarRow::steam));
}

TEST(ControllerSidebarFeed, TheSidebarRedrawsAfterTheControllerChanges) {
    ControllerKit kit;
    kit.build();
    SidebarView view(controllerSidebarFeed(kit.controller), UserDefaults::inMemory());
    followController(view, *kit.controller);
    ASSERT_NE(view.item(LibrarySection::Page::system), nullptr);

    // "Check for macOS updates" turned off elsewhere: the macOS row goes at once.
    kit.writeSettings(
        [](UpdatePreferences& preferences) { preferences.checkForMacOSUpdates = false; });
    kit.announcePreferences();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.item(LibrarySection::Page::system), nullptr);
}

TEST(ControllerSidebarFeed, TheMainWindowHoldsTheSidebar) {
    ControllerKit kit(controllerScan(1, {"a"}));
    kit.build();
    ShellWindows::Hooks hooks;
    hooks.mainQueue = kit.queue;
    ShellWindows shells(std::move(hooks));
    const auto defaults = UserDefaults::inMemory();
    AppScenes scenes({defaults, &shells, kit.controller, {}, {}, {}});
    QPointer<QWidget> window = scenes.openWindow(scene_id::main);
    ASSERT_TRUE(window);
    auto& sidebar = testing::child<SidebarView>(*window, QStringLiteral("sidebar"));
    EXPECT_EQ(sidebar.content().row(LibrarySection::Page::allApps)->badge, 1U);
    EXPECT_NO_THROW(testing::child<QWidget>(*window, QStringLiteral("pageArea")));
    ASSERT_TRUE(testing::showAndWait(*window));
    testing::screenshot(*window, "main-window-sidebar");
    delete window.data();
}

}  // namespace
}  // namespace quellmark
