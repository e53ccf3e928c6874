#include "QuellmarkCore/viewmodels/AppContextMenu.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

using Command = AppContextMenu::Command;
using Placement = AppContextMenu::Placement;
using MenuItem = AppContextMenu::Item;

Url menuUrl(const char* text) { return *Url::parse(text); }

/// "Editor" 1.5 at /Applications/Editor.app, offered 2.0 with release notes, in the row menu.
AppContextMenu::Facts editorFacts() {
    AppContextMenu::Facts facts;
    facts.app.id = "com.example.editor";
    facts.app.bundleID = facts.app.id;
    facts.app.name = "Editor";
    facts.app.finderName = "Editor";
    facts.app.shortVersion = "1.5";
    facts.app.path = Url::fileUrl("/Applications/Editor.app");
    RemoteRelease release;
    release.latestVersion = "2.0";
    release.releaseNotesURL = menuUrl("https://example.com/notes");
    facts.update = AvailableUpdate(facts.app, UpdateChannel::sparkle, release);
    ScanResult::StoredStatus status;
    status.app = facts.app;
    status.kind = ScanResult::StoredStatus::Kind::updateAvailable;
    facts.status = status;
    return facts;
}

/// The menu as short lines: the title, "*" after a disabled item, "^" after a shortcut.
std::vector<std::string> menuLines(const AppContextMenu::Facts& facts) {
    std::vector<std::string> lines;
    for (const MenuItem& item : AppContextMenu::items(facts)) {
        std::string line = item.command == Command::separator ? "---"
                           : item.command == Command::pinItems ? "[pins]"
                                                                : item.title;
        if (!item.enabled) line += "*";
        if (item.shortcut) line += "^";
        lines.push_back(line);
    }
    return lines;
}

const MenuItem* menuItem(const std::vector<MenuItem>& items, Command command) {
    for (const MenuItem& item : items) {
        if (item.command == command) return &item;
    }
    return nullptr;
}

TEST(AppContextMenu, ABareRowMenuAndItsInspectorForm) {
    AppContextMenu::Facts bare;
    bare.app = editorFacts().app;
    EXPECT_EQ(menuLines(bare),
              (std::vector<std::string>{"Open App^", "Rescan This App^", "Show in Finder^",
                                        "Report a Problem\u2026^", "---", "[pins]", "Snooze",
                                        "Ignore This App^"}));

    // The inspector: Show in Finder second, on Open App's line; no separator, no shortcuts, no
    // coverage entry.
    auto inspector = editorFacts();
    inspector.placement = Placement::inspector;
    inspector.coverageItem = CoverageRequestMenu::Item{"Request Coverage\u2026", true, {"x"}};
    const auto items = AppContextMenu::items(inspector);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[1].command, Command::showInFinder);
    EXPECT_TRUE(items[1].pairsWithPrevious);
    for (const MenuItem& item : items) {
        EXPECT_FALSE(item.shortcut) << item.title;
        EXPECT_NE(item.command, Command::separator);
        EXPECT_NE(item.command, Command::requestCoverage);
    }
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const MenuItem& i) { return i.command == Command::showInFinder; }),
              1);
}

TEST(AppContextMenu, EveryItemInOrderWhenAllConditionsHold) {
    auto facts = editorFacts();
    facts.appStoreAlternative = true;
    facts.offersInstallerReset = true;
    facts.vendorPage = menuUrl("https://example.com/download");
    facts.homePage = menuUrl("https://example.com/");
    facts.offersAdopt = true;
    facts.adoptGateOpen = true;
    facts.offersStopUsingHomebrew = true;
    facts.canStopUsingHomebrew = true;
    facts.alwaysForceQuits = true;
    facts.coverageItem = CoverageRequestMenu::Item{"Request Coverage\u2026", true, {"x"}};
    facts.status->kind = ScanResult::StoredStatus::Kind::uncovered;
    facts.undoLabel = "Undo, 3 days left";
    facts.heldTargets = 1;
    EXPECT_EQ(menuLines(facts),
              (std::vector<std::string>{
                  "Open App^", "Update via Terminal\u2026", "Reset the Installer and Try Again",
                  "Open Release Notes", "Open Download Page", "Open Homepage^",
                  "Adopt into Homebrew\u2026", "Stop Using Homebrew\u2026",
                  "This app numbers versions this way", "Stop Always Force Quitting Editor",
                  "Request Coverage\u2026", "Add a Manual Source\u2026", "Rescan This App^",
                  "Show in Finder^", "Report a Problem\u2026^", "Undo Last Update, 3 days left",
                  "---", "Mark as Installed", "Skip Version 2.0^", "[pins]", "Snooze",
                  "Clear Hold", "Ignore This App^"}));

    const auto items = AppContextMenu::items(facts);
    EXPECT_EQ(menuItem(items, Command::openReleaseNotes)->address,
              menuUrl("https://example.com/notes"));
    EXPECT_EQ(menuItem(items, Command::openHomepage)->address, menuUrl("https://example.com/"));
    const auto& snooze = menuItem(items, Command::snooze)->submenu;
    ASSERT_EQ(snooze.size(), 4u);
    EXPECT_EQ(snooze[0].title, "For One Day");
    EXPECT_EQ(snooze[3].title, "For One Month");
    EXPECT_EQ(snooze[1].days, 7);
    EXPECT_EQ(snooze[2].days, 14);
    EXPECT_EQ(snooze[3].days, 30);
}

TEST(AppContextMenu, ItemsFollowTheApplicationsState) {
    using Change = std::function<void(AppContextMenu::Facts&)>;
    struct Case {
        const char* name;
        Change change;
        Command command;
        // Empty: the item is absent.
        std::string title;
        bool enabled = true;
        std::string help = {};
    };
    const std::string busy = "Available once Quellmark has finished updating this app";
    const std::vector<Case> cases = {
        {"open while available", {}, Command::openApp, "Open App", true,
         "Open the copy at /Applications/Editor.app"},
        {"open while updating",
         [](auto& f) { f.openAvailability = OpenApp::Availability::beingUpdated; },
         Command::openApp, "Open App", false, busy},
        {"home page equal to the download page",
         [](auto& f) { f.vendorPage = f.homePage = menuUrl("https://example.com/"); },
         Command::openHomepage, ""},
        {"home page without a status",
         [](auto& f) {
             f.homePage = menuUrl("https://example.com/");
             f.status.reset();
         },
         Command::openHomepage, ""},
        {"no release notes", [](auto& f) { f.update->release.releaseNotesURL.reset(); },
         Command::openReleaseNotes, ""},
        {"adopt while the workspace is busy", [](auto& f) { f.offersAdopt = true; },
         Command::adoptIntoHomebrew, "Adopt into Homebrew\u2026", false},
        {"stop using Homebrew not possible now",
         [](auto& f) { f.offersStopUsingHomebrew = true; }, Command::stopUsingHomebrew,
         "Stop Using Homebrew\u2026", false},
        {"routine major bump",
         [](auto& f) { f.routineMajorBumps = true; }, Command::majorVersionLabelling,
         "Label major versions for Editor"},
        {"same major offered",
         [](auto& f) { f.update->release.latestVersion = "1.9"; },
         Command::majorVersionLabelling, ""},
        {"coverage already requested",
         [](auto& f) { f.coverageItem = CoverageRequestMenu::Item{"Requested", false, {}}; },
         Command::requestCoverage, "Requested", false},
        {"no coverage entry", {}, Command::requestCoverage, ""},
        {"manual source only when uncovered", {}, Command::addManualSource, ""},
        {"rescan during a full check",
         [](auto& f) {
             f.rescanAvailability = SingleAppRescan::Availability::checkingEveryApp;
         },
         Command::rescan, "Rescan This App", false,
         "Quellmark is checking every app now, this one included"},
        {"undo label without the word", [](auto& f) { f.undoLabel = "Put back"; },
         Command::undo, "Put back"},
        {"undo changed outside",
         [](auto& f) { f.undoUnavailableReason = "Editor is on 1.6 now."; }, Command::undo,
         "Undo Last Update", false, "Editor is on 1.6 now."},
        {"no undo at all", {}, Command::undo, ""},
        {"three targets: mark", [](auto& f) { f.actionTargets = 3; }, Command::markInstalled,
         "Mark 3 as Installed"},
        {"three targets: snooze", [](auto& f) { f.actionTargets = 3; }, Command::snooze,
         "Snooze 3 Apps"},
        {"three targets: skip", [](auto& f) { f.actionTargets = 3; }, Command::skipVersion,
         "Skip These 3 Versions"},
        {"three targets: ignore", [](auto& f) { f.actionTargets = 3; }, Command::ignore,
         "Ignore 3 Apps"},
        {"two ignored targets",
         [](auto& f) {
             f.actionTargets = 3;
             f.ignoredTargets = 2;
         },
         Command::ignore, "Stop Ignoring 2 Apps"},
        {"one ignored target", [](auto& f) { f.ignoredTargets = 1; }, Command::ignore,
         "Stop Ignoring"},
        {"nothing held", {}, Command::clearHold, ""},
        {"two holds", [](auto& f) { f.heldTargets = 2; }, Command::clearHold, "Clear 2 Holds"},
        {"no update: no mark", [](auto& f) { f.update.reset(); }, Command::markInstalled, ""},
        {"no update: no skip", [](auto& f) { f.update.reset(); }, Command::skipVersion, ""},
        {"no update: no Terminal",
         [](auto& f) {
             f.appStoreAlternative = true;
             f.update.reset();
         },
         Command::updateViaTerminal, ""},
    };
    for (const Case& c : cases) {
        auto facts = editorFacts();
        if (c.change) c.change(facts);
        const auto items = AppContextMenu::items(facts);
        const MenuItem* item = menuItem(items, c.command);
        if (c.title.empty()) {
            EXPECT_EQ(item, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->title, c.title) << c.name;
        EXPECT_EQ(item->enabled, c.enabled) << c.name;
        if (!c.help.empty()) {
            EXPECT_EQ(item->help, c.help) << c.name;
        }
    }
}

TEST(AppContextMenu, TheMajorVersionItemSetsTheOppositeOfWhatHolds) {
    auto facts = editorFacts();
    EXPECT_TRUE(menuItem(AppContextMenu::items(facts), Command::majorVersionLabelling)->setsTo);
    facts.routineMajorBumps = true;
    EXPECT_FALSE(menuItem(AppContextMenu::items(facts), Command::majorVersionLabelling)->setsTo);
}

TEST(AppContextMenu, SharedTitlesWithoutAnApplicationOrUpdate) {
    EXPECT_EQ(AppContextMenu::skipVersionTitle(false, std::nullopt, 4), "Skip This Version");
    EXPECT_EQ(AppContextMenu::skipVersionTitle(true, std::nullopt, 1), "Skip This Version");
    EXPECT_EQ(AppContextMenu::ignoreTitle(false, 2, 4), "Ignore This App");
    EXPECT_EQ(AppContextMenu::undoTitle("Undo, today"), "Undo Last Update, today");
}

}  // namespace
}  // namespace quellmark
