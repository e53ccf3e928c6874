#include "QuellmarkCore/viewmodels/DigestHeaders.hpp"

#include "QuellmarkCore/support/Copy.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestPassFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using Header = DigestPane::Header;
using Command = DigestHeaderAction::Command;

DigestPageFacts threeWaiting() {
    return pageFacts(
        pageDigest({}, {digestItemOf(digestOffer("a.app")), digestItemOf(digestOffer("b.app")),
                        digestItemOf(digestOffer("c.app"))}));
}

RunProgress runOf(int total) {
    RunProgress run;
    run.total = total;
    run.fraction = 0.25;
    return run;
}

DigestHeaderContent headerOf(const DigestPageFacts& facts) {
    return DigestHeaders::header(DigestPass::compute(facts), facts);
}

TEST(DigestHeaderChoice, FirstMatchWinsOverFailureRunScanPicksAndSelection) {
    struct Case {
        const char* what;
        bool failed;
        bool running;
        bool scanning;
        bool waiting;  // updates of an earlier result wait
        std::set<std::string> picks;
        std::set<std::string> selection;
        Header expected;
    };
    const Case cases[] = {
        {"failure outranks a run",
         true,
         true,
         true,
         true,
         {"a.app"},
         {},
         Header::checkDidNotFinish},
        {"run outranks a scan", false, true, true, true, {}, {}, Header::running},
        {"scan with nothing waiting", false, false, true, false, {}, {}, Header::scanning},
        {"scan beside waiting updates", false, false, true, true, {}, {}, Header::resting},
        {"scan keeps the picked header", false, false, true, true, {"a.app"}, {}, Header::picked},
        {"picks outrank a selection",
         false,
         false,
         false,
         true,
         {"a.app"},
         {"a.app", "b.app"},
         Header::picked},
        {"two selected", false, false, false, true, {}, {"a.app", "b.app"}, Header::selection},
        {"one selected", false, false, false, true, {}, {"a.app"}, Header::resting},
        {"at rest", false, false, false, true, {}, {}, Header::resting},
    };
    for (const auto& c : cases) {
        auto facts = c.waiting ? threeWaiting() : pageFacts(pageDigest({}, {}));
        facts.lastScanFailed = c.failed;
        facts.scanning = c.scanning;
        if (c.running) {
            facts.runProgress = runOf(2);
        }
        facts.picks = c.picks;
        facts.selection = c.selection;
        EXPECT_EQ(headerOf(facts).header, c.expected) << c.what;
    }
}

TEST(DigestHeaderChoice, OnlyVisibleRunnableSelectionsAndTickableRowsCount) {
    auto facts = threeWaiting();
    facts.selection = {"a.app", "b.app"};
    facts.search = "a.app";  // b.app is selected but hidden by the search
    EXPECT_EQ(headerOf(facts).header, Header::resting);

    facts.search.clear();
    facts.runnableUpdates.pop_back();  // c.app not runnable
    facts.selection = {"a.app", "c.app"};
    EXPECT_EQ(headerOf(facts).header, Header::resting);

    facts.selection.clear();
    facts.picks = {"a.app"};
    facts.pickRefusal = [](const AvailableUpdate&, const std::set<std::string>&,
                           const Digest::Settled&) {
        return std::optional(UpdatePicks::Refusal::majorVersion);
    };
    EXPECT_EQ(headerOf(facts).header, Header::resting);
}

TEST(DigestHeaderContents, SelectionHeaderOffersToUpdateTheSelectedApps) {
    auto facts = threeWaiting();
    facts.selection = {"a.app", "b.app"};
    facts.selectedUpdates = 3;
    facts.selectedRunnable = 2;
    const auto header = headerOf(facts);
    ASSERT_EQ(header.header, Header::selection);
    EXPECT_EQ(header.headline, Copy::updates(3) + " ready");
    EXPECT_EQ(*header.line, "Checked just now \u00B7 2 of 3 chosen \u00B7 " + Copy::updates(1) +
                                " with no direct download");
    ASSERT_TRUE(header.action);
    EXPECT_EQ(header.action->title, "Update " + Copy::apps(2));
    EXPECT_TRUE(header.action->prominent);
    EXPECT_EQ(header.action->command, Command::updateSelected);
    EXPECT_FALSE(header.secondary);
}

TEST(DigestHeaderContents, PickedHeaderMakesUpdateSelectedTheProminentButton) {
    auto facts = threeWaiting();
    facts.digest.straightforward[0].update.release.fileSizeBytes = 1'500'000;
    facts.digest.straightforward[1].update.release.fileSizeBytes = 1'000'000;
    facts.picks = {"a.app", "c.app"};
    auto header = headerOf(facts);
    ASSERT_EQ(header.header, Header::picked);
    EXPECT_EQ(*header.line, "Checked just now \u00B7 2 of 3 chosen \u00B7 1.5 MB");
    ASSERT_TRUE(header.action && header.secondary);
    EXPECT_EQ(header.action->title, "Update All (3)");
    EXPECT_FALSE(header.action->prominent);
    EXPECT_EQ(header.secondary->title, "Update Selected (2)");
    EXPECT_TRUE(header.secondary->prominent);
    EXPECT_EQ(header.secondary->command, Command::updatePicked);

    facts.checkingBeforeUpdateAll = true;
    header = headerOf(facts);
    EXPECT_EQ(header.action->title, "Checking\u2026");
    EXPECT_FALSE(header.action->enabled);
}

TEST(DigestHeaderContents, RunningHeaderShowsThePauseLeadAndResume) {
    auto facts = threeWaiting();
    facts.runProgress = runOf(2);
    facts.runningApps = {{"a.app", "A", AppUpdateState::queued(1)},
                         {"b.app", "B", AppUpdateState::queued(2)}};
    facts.canPauseRun = true;
    auto header = headerOf(facts);
    EXPECT_EQ(header.headline, "Updating " + Copy::apps(2));
    EXPECT_EQ(header.progress, DigestHeaderProgress::of(0.25));
    EXPECT_FALSE(header.action);  // nothing left to stop
    ASSERT_TRUE(header.secondary);
    EXPECT_EQ(header.secondary->title, "Pause");
    EXPECT_EQ(header.apps.size(), 2u);

    facts.runPausePhase = RunPause::Phase::pausing;
    facts.stopPlanEmpty = false;
    header = headerOf(facts);
    EXPECT_EQ(header.line->rfind("Pausing after the current step \u00B7 ", 0), 0u) << *header.line;
    EXPECT_EQ(header.secondary->title, "Resume");
    ASSERT_TRUE(header.action);
    EXPECT_EQ(header.action->title, "Stop All");
    EXPECT_EQ(header.action->command, Command::stopAll);

    facts.runPausePhase = RunPause::Phase::running;
    facts.canPauseRun = false;
    EXPECT_FALSE(headerOf(facts).secondary);
}

TEST(DigestHeaderContents, FailedCheckOffersOnlyToCheckAgain) {
    auto facts = threeWaiting();
    facts.lastScanFailed = true;
    facts.now = *facts.scannedAt + std::chrono::hours(3);
    auto header = headerOf(facts);
    EXPECT_EQ(header.headline, "The last check did not finish");
    EXPECT_EQ(header.line->rfind("Showing results from ", 0), 0u);
    ASSERT_TRUE(header.action);
    EXPECT_EQ(header.action->title, "Check for Updates");
    EXPECT_EQ(header.action->command, Command::checkForUpdates);
    EXPECT_FALSE(header.secondary);

    facts.updateAllWentAheadWithoutCheck = true;
    EXPECT_EQ(headerOf(facts).line->rfind("Update All went ahead with the updates found ", 0), 0u);
    facts.hasResult = false;
    facts.scanning = true;
    header = headerOf(facts);
    EXPECT_EQ(header.line, "Nothing to show yet");
    EXPECT_EQ(header.action->title, "Checking\u2026");
    EXPECT_FALSE(header.action->enabled);
}

TEST(DigestHeaderContents, RestingHeadlinesAndSubtitles) {
    auto facts = threeWaiting();
    auto header = headerOf(facts);
    EXPECT_EQ(header.line, "Checked just now \u00B7 about a minute");
    EXPECT_TRUE(header.action->prominent);
    EXPECT_EQ(header.action->command, Command::updateAll);

    facts.hasResult = false;
    facts.scannedAt.reset();
    EXPECT_EQ(headerOf(facts).line->rfind("Not checked yet", 0), 0u);

    facts = threeWaiting();
    facts.digest.knownBytes = 720'000'000;  // two minutes at the estimate's rate
    facts.digest.passwordCount = 1;
    facts.passwordPromise = PasswordPromise::mayAsk(InstallerHearing::notAsked);
    facts.securityUpdateLine.reset();
    EXPECT_EQ(*DigestHeaders::heroSubtitle(DigestPass::compute(facts), facts),
              "720 MB to download \u00B7 about 2 minutes \u00B7 1 may ask for your password");
    facts.securityUpdateLine = "A security update waits";
    EXPECT_EQ(headerOf(facts).line, "Checked just now \u00B7 A security update waits");
    facts.securityUpdateLine.reset();
    facts.prefs.showHeaderSummary = false;
    EXPECT_EQ(headerOf(facts).line, "Checked just now");

    facts = pageFacts(pageDigest({}, {}));
    facts.statusCount = 0;
    EXPECT_EQ(headerOf(facts).headline, "You are all caught up");
    EXPECT_EQ(headerOf(facts).line, "Checked just now");
    facts.statusCount = 4;
    EXPECT_EQ(headerOf(facts).line,
              "Checked just now \u00B7 No supported updates are waiting \u00B7 " + Copy::apps(4) +
                  " scanned");
}

TEST(DigestHeaderContents, DecisionsAloneHideUpdateAllAndAskForTheDecision) {
    auto facts = pageFacts(
        pageDigest({digestItemOf(digestOffer("a.app"), UpdateAttention::needsVendorInstaller),
                    digestItemOf(digestOffer("b.app"), UpdateAttention::needsVendorInstaller)},
                   {}));
    facts.handsOffToVendor = [](const AvailableUpdate&) { return true; };
    const auto header = headerOf(facts);
    EXPECT_EQ(header.headline, Copy::updates(2) + " waiting on you");
    EXPECT_FALSE(header.action);
    EXPECT_EQ(header.line,
              "Checked just now \u00B7 These 2 need your decision before Quellmark "
              "can install them.");
}

TEST(DigestHeaderContents, UpdateAllNeedsAnAppInScope) {
    auto facts = threeWaiting();
    facts.updateAll.apps.clear();
    facts.updateAll.formulae.resize(2);
    EXPECT_FALSE(headerOf(facts).action);
    facts.updateAll.apps.push_back(digestOffer("a.app"));
    EXPECT_EQ(headerOf(facts).action->title, "Update All (3)");
    facts.runProgress = runOf(1);
    facts.lastScanFailed = false;
    EXPECT_FALSE(DigestHeaders::updateAllAction(DigestPass::compute(facts), facts, true)->enabled);
}

}  // namespace
}  // namespace quellmark
