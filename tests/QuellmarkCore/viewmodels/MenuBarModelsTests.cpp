#include <gtest/gtest.h>

#include "ManagedFixtures.hpp"
#include "QuellmarkCore/viewmodels/MenuBarModels.hpp"

namespace quellmark::testing {
namespace {

using Item = MenuBarMenuItem;
using Command = MenuBarCommand;

std::vector<AvailableUpdate> menuWaiting(int count) {
    std::vector<AvailableUpdate> updates;
    for (int i = 0; i < count; ++i) {
        updates.push_back(managedOffer("com.example.app" + std::to_string(i)));
    }
    return updates;
}

RunProgress runOf(int finished, int total) {
    RunProgress run;
    run.finished = finished;
    run.total = total;
    return run;
}

TEST(MenuBarCommandsTest, RunActionsAndPermanentCommands) {
    EXPECT_TRUE(MenuBarCommands::runActions(false, false, false).empty());
    EXPECT_EQ(MenuBarCommands::runActions(true, true, true),
              (std::vector<Command>{Command::updateAll, Command::stopAll, Command::openAppStore}));
    EXPECT_EQ(
        MenuBarCommands::permanentCommands(true),
        (std::vector<Command>{Command::checkForUpdates, Command::openQuellmark, Command::settings,
                              Command::reportProblem, Command::more, Command::quit}));
    const auto without = MenuBarCommands::permanentCommands(false);
    EXPECT_EQ(std::count(without.begin(), without.end(), Command::reportProblem), 0);
    EXPECT_EQ(MenuBarMenu::moreCommands(false).size(), 8U);
    EXPECT_EQ(MenuBarMenu::moreCommands(true).back(), Command::reportProblem);
}

TEST(MenuBarStatusTest, HeadlineTakesTheFirstThatHolds) {
    EXPECT_EQ(MenuBarStatus::headline(true, 3, true, 5),
              MenuBarHeadline(MenuBarHeadline::Checking{}));
    EXPECT_EQ(MenuBarStatus::headline(false, 3, false, 5),
              MenuBarHeadline(MenuBarHeadline::Updating{3}));
    EXPECT_EQ(MenuBarStatus::headline(false, std::nullopt, false, 5),
              MenuBarHeadline(MenuBarHeadline::NotCheckedYet{}));
    EXPECT_EQ(MenuBarStatus::headline(false, std::nullopt, true, 5),
              MenuBarHeadline(MenuBarHeadline::UpdatesWaiting{5}));
    EXPECT_EQ(MenuBarStatus::headline(false, std::nullopt, true, 0),
              MenuBarHeadline(MenuBarHeadline::NothingWaiting{}));
}

TEST(MenuBarMenuTest, ElevenWaitingListTenAndMoreUpdates) {
    MenuBarMenu::Inputs in;
    in.hasScanned = true;
    in.updateCount = 11;
    in.waiting = menuWaiting(11);
    in.runnableCount = 11;
    in.acceptsProblemReports = true;
    in.showsConnections = true;
    const auto items = MenuBarMenu::items(in);

    std::vector<Item> expected = {Item::Status{MenuBarMenuStatus::UpdatesAvailable{11}}};
    for (int i = 0; i < 10; ++i) {
        expected.emplace_back(
            Item::App{in.waiting[i].app.id, MenuBarMenu::appTitle(in.waiting[i])});
    }
    expected.emplace_back(Item::MoreUpdates{});
    expected.emplace_back(Item::Separator{});
    expected.emplace_back(Item::UpdateAll{11, false});
    expected.emplace_back(Item::CheckNow{true});
    expected.emplace_back(Item::More{MenuBarMenu::moreCommands(true)});
    expected.emplace_back(Item::Separator{});
    expected.emplace_back(Item::OpenQuellmark{});
    expected.emplace_back(Item::ConnectionsMap{});
    expected.emplace_back(Item::Settings{});
    expected.emplace_back(Item::Separator{});
    expected.emplace_back(Item::Quit{});
    EXPECT_EQ(items, expected);

    in.waiting = menuWaiting(10);
    const auto ten = MenuBarMenu::items(in);
    EXPECT_EQ(std::count(ten.begin(), ten.end(), Item(Item::MoreUpdates{})), 0);
    EXPECT_EQ(ten[11], Item(Item::Separator{}));  // status, ten apps, then the separator
}

TEST(MenuBarMenuTest, StatusEntriesAndTheirCompanions) {
    MenuBarMenu::Inputs in;
    in.hasScanned = true;
    in.homebrewPackages = 3;
    auto items = MenuBarMenu::items(in);
    EXPECT_EQ(items[0], Item(Item::Status{MenuBarMenuStatus::NoAppUpdates{}}));
    EXPECT_EQ(items[1], Item(Item::HomebrewPackages{3}));
    EXPECT_EQ(items[2], Item(Item::Separator{}));
    EXPECT_EQ(items[3], Item(Item::CheckNow{true}));  // no runnable update: no Update All at all

    in.homebrewPackages = 0;
    items = MenuBarMenu::items(in);
    EXPECT_EQ(items[0], Item(Item::Status{MenuBarMenuStatus::UpToDate{}}));
    EXPECT_EQ(items[1], Item(Item::Separator{}));

    in.run = runOf(0, 4);
    in.runnableCount = 2;
    items = MenuBarMenu::items(in);
    EXPECT_EQ(items[0], Item(Item::Status{MenuBarMenuStatus::Updating{0, 4}}));
    EXPECT_EQ(items[2], Item(Item::UpdateAll{2, true}));

    in.scanning = true;
    items = MenuBarMenu::items(in);
    EXPECT_EQ(items[0], Item(Item::Status{MenuBarMenuStatus::Checking{}}));
    EXPECT_EQ(items[3], Item(Item::CheckNow{false}));

    MenuBarMenu::Inputs fresh;
    fresh.updateCount = 4;
    EXPECT_EQ(MenuBarMenu::items(fresh)[0], Item(Item::Status{MenuBarMenuStatus::NotCheckedYet{}}));
}

TEST(MenuBarMenuTest, AppTitleAndConnections) {
    auto update = managedOffer("com.example.title");
    update.app.name = "Title";
    update.app.finderName = "Title";
    EXPECT_EQ(MenuBarMenu::appTitle(update), update.app.displayName() + "  1.0 \u2192 2.0");
    update.app.shortVersion = "";
    EXPECT_EQ(MenuBarMenu::appTitle(update), update.app.displayName() + "  Unknown \u2192 2.0");

    const std::optional<int> summary = 1;
    const std::optional<int> none;
    EXPECT_FALSE(MenuBarMenu::showsConnections(summary, true, false));
    EXPECT_TRUE(MenuBarMenu::showsConnections(summary, false, true));
    EXPECT_FALSE(MenuBarMenu::showsConnections(none, false, true));
    EXPECT_TRUE(MenuBarMenu::showsConnections(none, true, true));
}

}  // namespace
}  // namespace quellmark::testing
