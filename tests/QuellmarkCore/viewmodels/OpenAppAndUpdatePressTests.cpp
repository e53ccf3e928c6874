#include <gtest/gtest.h>

#include "ManagedFixtures.hpp"
#include "QuellmarkCore/viewmodels/OpenApp.hpp"
#include "QuellmarkCore/viewmodels/UpdatePress.hpp"

namespace quellmark::testing {
namespace {

using Availability = OpenApp::Availability;
using StateKind = AppUpdateState::Kind;

TEST(OpenAppTest, AvailabilityFollowsTheStateAndTheInstallersStillRunning) {
    EXPECT_EQ(OpenApp::availability(std::nullopt, std::nullopt, true), Availability::available);
    EXPECT_EQ(OpenApp::availability(AppUpdateState::queued(1), std::nullopt, false),
              Availability::available);
    EXPECT_EQ(OpenApp::availability(AppUpdateState::queued(1), std::nullopt, true),
              Availability::beingUpdated);
    for (auto kind :
         {StateKind::downloading, StateKind::verifying, StateKind::readyToInstall,
          StateKind::waitingForCompanions, StateKind::waitingForPassword, StateKind::installing,
          StateKind::installingStoppable, StateKind::finishingSwap}) {
        EXPECT_EQ(OpenApp::availability(AppUpdateState::plain(kind), std::nullopt, false),
                  Availability::beingUpdated);
    }
    const auto storeGoesOn = UpdateRunDiagnostic::continued(UpdateRunDiagnostic::Stage::install,
                                                            UpdateChannel::appStore, "installing");
    const auto microsoftGoesOn = UpdateRunDiagnostic::continued(
        UpdateRunDiagnostic::Stage::install, UpdateChannel::microsoftAutoUpdate, "installing");
    const auto waiting = AppUpdateState::plain(StateKind::waitingOnInstaller);
    EXPECT_EQ(OpenApp::availability(waiting, std::nullopt, false), Availability::available);
    EXPECT_EQ(OpenApp::availability(waiting, storeGoesOn, false), Availability::beingUpdated);
    EXPECT_EQ(OpenApp::availability(waiting, microsoftGoesOn, false), Availability::beingUpdated);
    EXPECT_EQ(OpenApp::availability(AppUpdateState::installed("2.0", true), storeGoesOn, false),
              Availability::available);
    EXPECT_EQ(OpenApp::availability(AppUpdateState::failed("no", false), std::nullopt, false),
              Availability::available);
}

TEST(OpenAppTest, OnlyADoubleClickOnOneAvailableRowOpens) {
    const auto availability = [](const std::string& id) {
        return id == "busy" ? Availability::beingUpdated : Availability::available;
    };
    using Outcome = OpenApp::Outcome;
    const auto dbl = OpenApp::Trigger::doubleClick;
    EXPECT_EQ(OpenApp::primaryAction({"free"}, dbl, availability), Outcome::open("free"));
    EXPECT_EQ(OpenApp::primaryAction({"busy"}, dbl, availability), Outcome::refuse());
    EXPECT_EQ(OpenApp::primaryAction({"free", "other"}, dbl, availability), Outcome::refuse());
    EXPECT_EQ(OpenApp::primaryAction({}, dbl, availability), Outcome::ignore());
    EXPECT_EQ(OpenApp::primaryAction({"free"}, OpenApp::Trigger::other, availability),
              Outcome::ignore());
}

TEST(OpenAppTest, RowButtonOpensAppByUpdateOrKind) {
    using Kind = ScanResult::StoredStatus::Kind;
    ScanResult::StoredStatus row;
    row.app = managedOffer("com.example.row").app;
    const auto kindOpens = [&row](Kind kind) {
        auto copy = row;
        copy.kind = kind;
        return OpenApp::rowButtonOpensApp(copy, false);
    };
    EXPECT_TRUE(kindOpens(Kind::selfUpdating));
    EXPECT_TRUE(kindOpens(Kind::uncovered));
    EXPECT_TRUE(kindOpens(Kind::checkFailed));
    EXPECT_FALSE(kindOpens(Kind::upToDate));
    EXPECT_FALSE(kindOpens(Kind::updateAvailable));
    EXPECT_FALSE(kindOpens(Kind::managed));
    row.vendorPage = pageUrl("vendor");
    EXPECT_FALSE(kindOpens(Kind::checkFailed));

    auto selfish = managedOffer("com.example.row");
    selfish.selfUpdatingHint = true;
    row.kind = Kind::updateAvailable;
    row.update = selfish;
    EXPECT_TRUE(OpenApp::rowButtonOpensApp(row, false));
    EXPECT_FALSE(OpenApp::rowButtonOpensApp(row, true));

    ScanResult::StoredStatus managed;
    managed.app = managedOffer(kAnsweredApp).app;
    managed.kind = Kind::managed;
    managed.managedBy = ManagedSource::vendor(*ManagedUpdaterCatalog::updater(kAnsweredApp));
    EXPECT_TRUE(OpenApp::rowButtonOpensApp(managed, false));
}

TEST(OpenWindowClockTest, ASnoozeEndingInTheHalfOpenIntervalCounts) {
    const Date after{std::chrono::seconds{1'000}};
    const Date upTo{std::chrono::seconds{1'060}};
    const auto holdUntil = [](std::optional<Date> until) {
        UpdateHold hold;
        hold.snoozeUntil = until;
        return std::map<std::string, UpdateHold>{{"a", hold}};
    };
    EXPECT_TRUE(OpenWindowClock::holdExpired(holdUntil(upTo), after, upTo));
    EXPECT_FALSE(OpenWindowClock::holdExpired(holdUntil(after), after, upTo));
    EXPECT_FALSE(
        OpenWindowClock::holdExpired(holdUntil(upTo + std::chrono::seconds{1}), after, upTo));
    UpdateHold skip;
    skip.skippedVersion = "2.0";
    EXPECT_FALSE(OpenWindowClock::holdExpired({{"b", skip}}, after, upTo));
}

TEST(UpdatePressPlanTest, TheOwnUpdateIsKeptApart) {
    const auto own = [](const AvailableUpdate& u) { return u.app.id == "own"; };
    const auto a = managedOffer("a");
    const auto b = managedOffer("b");
    const auto self = managedOffer("own");
    const UpdatePressPlan mixed({a, self, b}, own);
    EXPECT_EQ(mixed.batch, (std::vector<AvailableUpdate>{a, b}));
    EXPECT_TRUE(mixed.updatesQuellmark);
    const UpdatePressPlan onlyOwn({self}, own);
    EXPECT_TRUE(onlyOwn.batch.empty());
    EXPECT_TRUE(onlyOwn.updatesQuellmark);
    EXPECT_FALSE(UpdatePressPlan({a, b}, own).updatesQuellmark);
}

TEST(OwnUpdateTurnTest, TheTurnComesOnlyAfterTheOthersWereSeenBusyThenIdle) {
    OwnUpdateTurn turn;
    EXPECT_TRUE(turn.covered(false, false));
    EXPECT_EQ(turn, OwnUpdateTurn{});

    EXPECT_FALSE(turn.covered(true, false));
    EXPECT_FALSE(turn.activityChanged(false));  // not yet seen busy
    EXPECT_EQ(turn, (OwnUpdateTurn{true, false}));
    EXPECT_FALSE(turn.activityChanged(true));
    EXPECT_EQ(turn, (OwnUpdateTurn{true, true}));
    turn.othersRestarted();  // a parked batch starts: must be seen busy again
    EXPECT_FALSE(turn.activityChanged(false));
    EXPECT_FALSE(turn.activityChanged(true));
    EXPECT_TRUE(turn.activityChanged(false));
    EXPECT_EQ(turn, OwnUpdateTurn{});

    EXPECT_FALSE(turn.covered(false, true));
    turn.stop();
    EXPECT_EQ(turn, OwnUpdateTurn{});
    EXPECT_FALSE(turn.activityChanged(false));
    turn.othersRestarted();
    EXPECT_EQ(turn, OwnUpdateTurn{});
}

}  // namespace
}  // namespace quellmark::testing
