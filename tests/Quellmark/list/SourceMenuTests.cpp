#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <string>
#include <vector>

#include "Quellmark/list/SourceMenu.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"

namespace quellmark {
namespace {

TEST(SourceMenu, HomebrewSwitchDisclosesTheAdvancedUpdatesGroupFirst) {
    auto defaults = UserDefaults::inMemory();
    std::vector<std::string> seen;
    QMenu menu;
    SettingsOpening opening{defaults, [&] { seen.push_back("forward"); },
                            [&] {
                                // Settings finds the place already staged when it opens.
                                seen.push_back(defaults->stringValue("settingsTab").value_or("") +
                                               "/" +
                                               defaults->stringValue("settingsAdvancedShown.updates")
                                                   .value_or(""));
                                return true;
                            }};
    QAction* item = source_menu::addHomebrewSwitchItem(menu, opening);
    EXPECT_EQ(item->text(), "Use Homebrew for Apps It Didn't Install…");
    item->trigger();
    EXPECT_EQ(seen, (std::vector<std::string>{"forward", "updates/shown"}));
}

TEST(SourceMenu, FallsBackToTheMainMenusSettingsItemThenOnlyBringsForward) {
    auto defaults = UserDefaults::inMemory();
    int forwards = 0;
    int opened = 0;
    SettingsOpening unanswered{defaults, [&] { ++forwards; }, [] { return false; }};

    QMainWindow window;
    QMenu* appMenu = window.menuBar()->addMenu(QStringLiteral("Quellmark"));
    appMenu->addAction(QStringLiteral("About Quellmark"));
    QAction* settings = appMenu->addAction(QStringLiteral("Settings…"));
    QObject::connect(settings, &QAction::triggered, [&] { ++opened; });
    window.show();
    ASSERT_EQ(source_menu::settingsMenuItem(), settings);
    source_menu::chooseManualSource("com.example.editor", unanswered);
    EXPECT_EQ(opened, 1);

    // Nothing answers and no menu item matches: the program only comes forward (and logs).
    window.hide();
    EXPECT_EQ(source_menu::settingsMenuItem(), nullptr);
    source_menu::chooseManualSource("com.example.other", unanswered);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(forwards, 2);
    EXPECT_EQ(defaults->stringValue("pendingManualSourceBundleID"), "com.example.other");
}

}  // namespace
}  // namespace quellmark
