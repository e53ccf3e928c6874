#include "QuellmarkCore/engine/UnattendedRunTally.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using Kind = AppUpdateState::Kind;

TEST(UnattendedRunTally, CountsEachTriedAppInOneColumn) {
    const AppUpdateStates states{
        {"installed", AppUpdateState::installed("2.0", true)},
        {"onQuit", AppUpdateState::skipped(AppUpdateState::SkipReason::installsOnQuit)},
        // Worded differently, the code still decides.
        {"open", AppUpdateState::skipped("Noch geöffnet", AppUpdateState::SkipReason::stillOpen)},
        {"vendor", AppUpdateState::failed("needs its installer", true)},
        {"broken", AppUpdateState::failed("download failed", false)},
        {"other", AppUpdateState::skipped("Not started: quiet hours began")},
        {"running", AppUpdateState::plain(Kind::installing)},
        {"untried", AppUpdateState::installed("1.0", true)},
    };
    const std::set<std::string> tried{"installed", "onQuit", "open",    "vendor",
                                      "broken",    "other",  "running", "noState"};
    const auto tally = UnattendedRunTally::count(tried, states, 2);
    EXPECT_EQ(tally.installed, 1);
    EXPECT_EQ(tally.waiting, 4);  // two left before the run, the open app, the vendor installer
    EXPECT_EQ(tally.installsWhenQuit, 1);
    EXPECT_EQ(tally.failed, 1);
    EXPECT_EQ(tally.skipped, 3);  // other, running, no state
    EXPECT_EQ(tally.waitingOut, 0);
    EXPECT_EQ(UnattendedRunTally::failedIDs(tried, states), (std::set<std::string>{"broken"}));
}

TEST(UnattendedRunTally, SettledStates) {
    EXPECT_TRUE(UnattendedRunTally::hasSettled(nullptr));
    for (const auto kind : {Kind::queued, Kind::downloading, Kind::verifying, Kind::readyToInstall,
                            Kind::waitingForCompanions, Kind::waitingForPassword, Kind::installing,
                            Kind::installingStoppable, Kind::finishingSwap}) {
        const auto state = AppUpdateState::plain(kind);
        EXPECT_FALSE(UnattendedRunTally::hasSettled(&state));
    }
    for (const auto kind :
         {Kind::waitingOnDecision, Kind::queuedForReview, Kind::installed, Kind::installedUnchanged,
          Kind::skipped, Kind::failed, Kind::waitingOnInstaller, Kind::waitingOnHandoffApproval,
          Kind::cancelled}) {
        const auto state = AppUpdateState::plain(kind);
        EXPECT_TRUE(UnattendedRunTally::hasSettled(&state));
    }
}

TEST(UnattendedRunTally, WhenTheFinishedNoticeIsPosted) {
    const UnattendedRunTally empty;
    EXPECT_FALSE(empty.postsFinishedNotification(false, false, true, true));

    UnattendedRunTally installed;
    installed.installed = 1;
    EXPECT_FALSE(installed.postsFinishedNotification(true, true, true, true));    // quiet hours
    EXPECT_TRUE(installed.postsFinishedNotification(false, true, false, false));  // person asked
    EXPECT_TRUE(installed.postsFinishedNotification(true, false, false, false));

    UnattendedRunTally failed;
    failed.failed = 1;
    EXPECT_TRUE(failed.postsFinishedNotification(true, false, false, true));
    EXPECT_FALSE(failed.postsFinishedNotification(true, false, false, false));

    UnattendedRunTally skipped;
    skipped.skipped = 2;
    EXPECT_FALSE(skipped.postsFinishedNotification(true, false, false, false));
    EXPECT_TRUE(skipped.postsFinishedNotification(true, false, true, false));
    EXPECT_EQ(skipped.notificationTitle(), "Nothing installed");
}

}  // namespace
}  // namespace quellmark
