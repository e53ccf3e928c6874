#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/EnginePolicy.hpp"
#include "QuellmarkCore/engine/UpdateStrategy.hpp"

namespace quellmark {
namespace {

using Kind = AppUpdateState::Kind;
using SkipReason = AppUpdateState::SkipReason;
using Stage = UpdateRunDiagnostic::Stage;

struct StateFlags {
    const char* name;
    AppUpdateState state;
    bool terminal, active, waitsOnPerson, cancellable;
};

TEST(AppUpdateStatePredicates, EveryCaseAnswersItsFourQuestions) {
    const StateFlags cases[] = {
        {"queued", AppUpdateState::queued(2), false, true, false, true},
        {"downloading", AppUpdateState::downloading(), false, true, false, true},
        {"verifying", AppUpdateState::verifying(VerifyStage::assessing), false, true, false, true},
        {"decision", AppUpdateState::waitingOnDecision("AAA", "BBB"), false, false, true, false},
        {"identifier decision", AppUpdateState::waitingOnIdentifierDecision("a", "b", "T"), false,
         false, true, false},
        {"review", AppUpdateState::queuedForReview(1), false, false, true, true},
        {"installed, empty version", AppUpdateState::installed("", true), true, false, false, false},
        {"unchanged", AppUpdateState::installedUnchanged("1"), true, false, false, false},
        {"skipped", AppUpdateState::skipped("not now"), true, false, false, false},
        {"failed", AppUpdateState::failed("broke", false), true, false, false, false},
        {"failed, installer", AppUpdateState::failed("broke", true), true, false, true, false},
        {"ready", AppUpdateState::plain(Kind::readyToInstall), false, true, false, true},
        {"companions", AppUpdateState::plain(Kind::waitingForCompanions), false, true, false, true},
        {"password", AppUpdateState::plain(Kind::waitingForPassword), false, true, false, false},
        {"installing", AppUpdateState::plain(Kind::installing), false, true, false, false},
        {"stoppable", AppUpdateState::plain(Kind::installingStoppable), false, true, false, true},
        {"finishing", AppUpdateState::plain(Kind::finishingSwap), false, true, false, false},
        {"installer", AppUpdateState::plain(Kind::waitingOnInstaller), false, false, true, false},
        {"approval", AppUpdateState::plain(Kind::waitingOnHandoffApproval), false, false, true,
         false},
        {"cancelled", AppUpdateState::plain(Kind::cancelled), true, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.isTerminal(), c.terminal) << c.name;
        EXPECT_EQ(c.state.isActive(), c.active) << c.name;
        EXPECT_EQ(c.state.waitsOnPerson(), c.waitsOnPerson) << c.name;
        EXPECT_EQ(c.state.isCancellable(), c.cancellable) << c.name;
    }
}

TEST(AppUpdateStateSkips, DecisionsFollowTheReasonCodeNotTheText) {
    const auto stillOpen = AppUpdateState::skipped(SkipReason::stillOpen);
    EXPECT_EQ(stillOpen.reason, "Still open, quit the app to update");
    EXPECT_TRUE(stillOpen.isSkipLeftForThePerson());
    EXPECT_FALSE(stillOpen.installsWhenItQuits());

    const auto waits = AppUpdateState::skipped(SkipReason::waitsForYou);
    EXPECT_EQ(waits.reason, "Waits for you in Quellmark");
    EXPECT_TRUE(waits.isSkipLeftForThePerson());

    const auto onQuit = AppUpdateState::skipped(SkipReason::installsOnQuit);
    EXPECT_EQ(onQuit.reason, "Installs when you quit the app");
    EXPECT_TRUE(onQuit.installsWhenItQuits());
    EXPECT_FALSE(onQuit.isSkipLeftForThePerson());

    // A reason worded in another language still counts by its code ...
    const auto translated = AppUpdateState::skipped("Installé à la fermeture", SkipReason::installsOnQuit);
    EXPECT_TRUE(translated.installsWhenItQuits());
    // ... and the fixed English text without its code counts for nothing.
    const auto bareText = AppUpdateState::skipped(AppUpdateState::installsOnQuitReason());
    EXPECT_FALSE(bareText.installsWhenItQuits());
    EXPECT_FALSE(bareText.isSkipLeftForThePerson());
    EXPECT_FALSE(AppUpdateState::failed(AppUpdateState::stillOpenReason(), false)
                     .isSkipLeftForThePerson());
}

TEST(AppUpdateStateEquality, SameCaseAndPayloadOnly) {
    EXPECT_EQ(AppUpdateState::queued(2), AppUpdateState::queued(2));
    EXPECT_NE(AppUpdateState::queued(2), AppUpdateState::queued(3));
    EXPECT_NE(AppUpdateState::queued(1), AppUpdateState::queuedForReview(1));
    EXPECT_EQ(AppUpdateState::installed("5", true), AppUpdateState::installed("5", true));
    EXPECT_NE(AppUpdateState::installed("5", true), AppUpdateState::installed("5", false));
    EXPECT_NE(AppUpdateState::failed("x", true), AppUpdateState::failed("x", false));
    EXPECT_NE(AppUpdateState::downloading(), AppUpdateState::downloading(TransferProgress{}));
    TransferProgress moved;
    moved.received = 10;
    EXPECT_NE(AppUpdateState::downloading(TransferProgress{}), AppUpdateState::downloading(moved));
    // Fields that do not belong to the case do not matter.
    AppUpdateState stray = AppUpdateState::plain(Kind::installing);
    stray.reason = "left over";
    EXPECT_EQ(stray, AppUpdateState::plain(Kind::installing));
}

TEST(AppUpdateStateRuns, StoreAndMicrosoftRunsNeedAContinuedInstallDiagnostic) {
    const auto waiting = AppUpdateState::plain(Kind::waitingOnInstaller);
    const auto store = UpdateRunDiagnostic::continued(Stage::install, UpdateChannel::appStore, "s");
    const auto microsoft =
        UpdateRunDiagnostic::continued(Stage::install, UpdateChannel::microsoftAutoUpdate, "m");
    EXPECT_TRUE(waiting.isRunningInStore(store));
    EXPECT_FALSE(waiting.isRunningWithMicrosoft(store));
    EXPECT_TRUE(waiting.isRunningWithMicrosoft(microsoft));
    EXPECT_FALSE(waiting.isRunningInStore(std::nullopt));
    EXPECT_FALSE(waiting.isRunningWithMicrosoft(std::nullopt));
    EXPECT_FALSE(waiting.isRunningInStore(
        UpdateRunDiagnostic::failure(Stage::install, UpdateChannel::appStore, "s")));
    EXPECT_FALSE(waiting.isRunningInStore(
        UpdateRunDiagnostic::continued(Stage::download, UpdateChannel::appStore, "s")));
    EXPECT_FALSE(AppUpdateState::plain(Kind::installing).isRunningInStore(store));
}

TEST(AppUpdateStateRuns, StoreFollowUpDefaultsBySkipOrFailure) {
    const auto install = [](std::optional<StoreFollowUp> page, UpdateChannel provider = UpdateChannel::appStore,
                            Stage stage = Stage::install) {
        return std::optional(UpdateRunDiagnostic::failure(stage, provider, "s", std::nullopt,
                                                          std::nullopt, std::nullopt, std::nullopt,
                                                          page));
    };
    const auto skipped = AppUpdateState::skipped("later");
    const auto failed = AppUpdateState::failed("no", false);
    EXPECT_EQ(skipped.storeFollowUp(install(std::nullopt)), StoreFollowUp::appPage);
    EXPECT_EQ(skipped.storeFollowUp(install(StoreFollowUp::updatesPage)), StoreFollowUp::updatesPage);
    EXPECT_EQ(failed.storeFollowUp(install(std::nullopt)), StoreFollowUp::updatesPage);
    EXPECT_EQ(failed.storeFollowUp(install(StoreFollowUp::appPage)), StoreFollowUp::appPage);
    EXPECT_EQ(AppUpdateState::plain(Kind::cancelled).storeFollowUp(install(StoreFollowUp::appPage)),
              std::nullopt);
    EXPECT_EQ(failed.storeFollowUp(std::nullopt), std::nullopt);
    EXPECT_EQ(failed.storeFollowUp(install(std::nullopt, UpdateChannel::sparkle)), std::nullopt);
    EXPECT_EQ(failed.storeFollowUp(install(std::nullopt, UpdateChannel::appStore, Stage::download)),
              std::nullopt);
}

TEST(UpdateStrategyAndPolicy, RawValuesAndPresets) {
    for (const auto strategy : {UpdateStrategy::directSwap, UpdateStrategy::silentPkg,
                                UpdateStrategy::installerHandoff}) {
        EXPECT_EQ(update_strategy::fromRawValue(update_strategy::rawValue(strategy)), strategy);
    }
    EXPECT_EQ(update_strategy::rawValue(UpdateStrategy::silentPkg), "silentPkg");
    EXPECT_EQ(update_strategy::fromRawValue(""), std::nullopt);
    EXPECT_EQ(update_strategy::fromRawValue("DirectSwap"), std::nullopt);

    EXPECT_EQ(EnginePolicy::background(), (EnginePolicy{false, false, false, false, false}));
    EXPECT_EQ(EnginePolicy::scheduled(), (EnginePolicy{false, false, false, true, false}));
    auto forcing = EnginePolicy::interactive();
    EXPECT_NE(forcing, EnginePolicy::forceQuit());
    forcing.forcesQuit = true;
    EXPECT_EQ(forcing, EnginePolicy::forceQuit());
}

}  // namespace
}  // namespace quellmark
