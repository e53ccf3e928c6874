#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/engine/PackageReview.hpp"

namespace quellmark {
namespace {

using Kind = AppUpdateState::Kind;
using Stage = UpdateRunDiagnostic::Stage;
using Row = AppUpdateRowPresentation;

TransferProgress halfwayDownload() {
    TransferProgress progress;
    progress.received = 50'000'000;
    progress.total = 100'000'000;
    progress.bytesPerSecond = 2'500'000;
    progress.rateMeasuredFor = 10;
    return progress;
}

TEST(AppUpdateStateLabel, EveryStateHasItsWording) {
    const struct {
        AppUpdateState state;
        std::string label;
    } cases[] = {
        {AppUpdateState::queued(0), "Queued"},
        {AppUpdateState::queued(-3), "Queued"},
        {AppUpdateState::queued(2), "Queued, 2 ahead"},
        {AppUpdateState::downloading(), "Downloading"},
        {AppUpdateState::verifying(VerifyStage::unpacking), "Unpacking"},
        {AppUpdateState::verifying(VerifyStage::checkingSignature), "Checking signature"},
        {AppUpdateState::verifying(VerifyStage::assessing), "Checking with Gatekeeper"},
        {AppUpdateState::waitingOnDecision("A", "B"), "Needs your decision"},
        {AppUpdateState::waitingOnIdentifierDecision("a", "b", "T"), "Needs your decision"},
        {AppUpdateState::queuedForReview(0), "Queued for review"},
        {AppUpdateState::queuedForReview(3), "Queued for review, 3 ahead"},
        {AppUpdateState::installed("", true), "Done"},
        {AppUpdateState::installed("5.1", true), "Done, verified 5.1"},
        {AppUpdateState::installed("5.1", false), "Done, now on 5.1"},
        {AppUpdateState::installedUnchanged(""),
         "Installed the latest release. This app does not publish a version number"},
        {AppUpdateState::installedUnchanged("4.0"), "Installed, but the app still reports 4.0"},
        {AppUpdateState::skipped("100% sure %@ stays"), "100% sure %@ stays"},
        {AppUpdateState::failed("the disk is full", false), "the disk is full"},
        {AppUpdateState::plain(Kind::readyToInstall), "Ready to install"},
        {AppUpdateState::plain(Kind::waitingForCompanions), "Waiting for the other downloads"},
        {AppUpdateState::plain(Kind::waitingForPassword), "Waiting for your password"},
        {AppUpdateState::plain(Kind::installing), "Installing"},
        {AppUpdateState::plain(Kind::installingStoppable), "Installing"},
        {AppUpdateState::plain(Kind::finishingSwap), "Finishing the swap, this cannot be stopped"},
        {AppUpdateState::plain(Kind::waitingOnInstaller), "Waiting on its installer"},
        {AppUpdateState::plain(Kind::waitingOnHandoffApproval),
         "Waiting for you to start its installer"},
        {AppUpdateState::plain(Kind::cancelled), "Cancelled"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.label(), c.label);
        EXPECT_EQ(c.state.lines(), std::vector<std::string>{c.label});
    }

    const auto downloading = AppUpdateState::downloading(halfwayDownload());
    const auto lines = halfwayDownload().lines();
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(downloading.lines(), lines);
    EXPECT_EQ(downloading.label(), lines.front());
}

TEST(AppUpdateStateRow, StoreAndMicrosoftRunsAndHandOffsHaveTheirOwnRows) {
    const auto waiting = AppUpdateState::plain(Kind::waitingOnInstaller);
    const auto storeRunning =
        UpdateRunDiagnostic::continued(Stage::install, UpdateChannel::appStore, "s");
    const auto storeFailed = UpdateRunDiagnostic::failure(Stage::install, UpdateChannel::appStore, "s");
    const auto microsoftRunning =
        UpdateRunDiagnostic::continued(Stage::install, UpdateChannel::microsoftAutoUpdate, "m");
    const auto microsoftFailed =
        UpdateRunDiagnostic::failure(Stage::install, UpdateChannel::microsoftAutoUpdate, "m");

    const struct {
        const char* what;
        AppUpdateState state;
        std::optional<UpdateRunDiagnostic> diagnostic;
        Row row;
    } cases[] = {
        {"microsoft running", waiting, microsoftRunning,
         {"Updating with Microsoft", true, Row::microsoftInstallLine(), false}},
        {"microsoft failed", waiting, microsoftFailed,
         {"Waiting on its installer", false, Row::vendorHandoffLine(), true}},
        {"review", AppUpdateState::queuedForReview(2), std::nullopt,
         {"Queued for review, 2 ahead", false, PackageReview::queuedLine(), false}},
        {"store running", waiting, storeRunning,
         {"Updating from the App Store", true, Row::appStoreInstallLine(), false}},
        {"store failed", waiting, storeFailed,
         {"Waiting on the App Store", false, Row::appStoreHandoffLine(), true}},
        {"vendor", waiting, std::nullopt,
         {"Waiting on its installer", false, Row::vendorHandoffLine(), true}},
        {"approval", AppUpdateState::plain(Kind::waitingOnHandoffApproval), storeRunning,
         {"Waiting for you to start its installer", false, Row::vendorHandoffLine(), true}},
        {"installing", AppUpdateState::plain(Kind::installing), storeRunning,
         {"Installing", false, "Installing", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.rowPresentation(c.diagnostic), c.row) << c.what;
    }
    EXPECT_EQ(Row::appStoreHandoffLine(),
              "Update it in the App Store; Quellmark notices when the new version lands");
    EXPECT_EQ(Row::handoffPromptOpen(), "Open the Developer\u2019s Installer");
}

TEST(AppUpdateRowPresentationTexts, ActionsAndQuitSentences) {
    using Action = Row::Action;
    const std::string quitHelp = "Editor is open. Quellmark quits it, installs the update, then "
                                 "opens it again.";
    EXPECT_EQ(Row::action("Editor", "5.0", false, false, false),
              (Action{"Update", "Download and install 5.0"}));
    EXPECT_EQ(Row::action("Editor", "5.0", true, false, false), (Action{"Quit and Update", quitHelp}));
    EXPECT_EQ(Row::action("Editor", "5.0", true, true, false).help,
              "Quellmark asks before the developer's installer opens, then watches for the new "
              "version to land");
    EXPECT_EQ(Row::action("Editor", "5.0", true, true, true),
              (Action{"Update", PackageReview::actionHelp()}));
    EXPECT_EQ(Row::storeInPlaceQuitAction("Editor", true), (Action{"Quit and Update", quitHelp}));
    EXPECT_EQ(Row::storeInPlaceQuitAction("Editor", false), std::nullopt);

    EXPECT_EQ(Row::landedVersion(AppUpdateState::installed("", true)), "Done");
    EXPECT_EQ(Row::landedVersion(AppUpdateState::installed("5.1", false)), "5.1");
    EXPECT_EQ(Row::landedVersion(AppUpdateState::installedUnchanged("5.1")), std::nullopt);
    EXPECT_EQ(Row::landedVersion(std::nullopt), std::nullopt);

    EXPECT_EQ(Row::handoffPromptTitle("Editor"), "Editor ships its own installer");
    EXPECT_EQ(Row::quitRefusedSummary("Editor"), "Editor did not quit, so it was not updated");
    const struct {
        bool inMenuBar, forceQuit;
        std::string sentence;
    } nextActions[] = {
        {true, false, "Quit Editor from its icon in the menu bar, then try again"},
        {true, true, "Quit Editor from its icon in the menu bar and try again, or choose Force "
                     "Quit and Update from the menu of the row's button"},
        {false, false, "If Editor is asking about unsaved work or showing a dialog, answer it and "
                       "quit the app, then try again"},
        {false, true, "If Editor is asking about unsaved work or showing a dialog, answer it and "
                      "quit the app, then try again. Otherwise choose Force Quit and Update from "
                      "the menu of the row's button"},
    };
    for (const auto& c : nextActions) {
        EXPECT_EQ(Row::quitRefusedNextAction("Editor", c.inMenuBar, c.forceQuit), c.sentence);
    }
    // A name that looks like a placeholder is put in as it stands.
    EXPECT_EQ(Row::quitRefusedSummary("%@ %lld"), "%@ %lld did not quit, so it was not updated");
}

}  // namespace
}  // namespace quellmark
