#include "QuellmarkCore/viewmodels/DigestPass.hpp"

#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/viewmodels/DigestHeaders.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestPassFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using Empty = DigestPane::Empty;

TEST(DigestPassRows, SearchAndHidingNarrowTheListButNotWhatIsOffered) {
    auto facts = pageFacts(
        pageDigest({digestItemOf(digestOffer("attention.app"), UpdateAttention::needsPassword)},
                   {digestItemOf(digestOffer("plain.app")), selfUpdatingItem("self.app"),
                    digestItemOf(digestOffer("reported.app", "2.0", UpdateChannel::community))}));
    facts.pickRefusal = [](const AvailableUpdate& update, const std::set<std::string>& runnable,
                           const Digest::Settled&) -> std::optional<UpdatePicks::Refusal> {
        EXPECT_TRUE(runnable.contains("plain.app"));
        if (update.app.id == "attention.app") {
            return UpdatePicks::Refusal::working;
        }
        return std::nullopt;
    };
    facts.isSecurityUpdate = [](const AvailableUpdate& update) {
        return update.app.id == "plain.app";
    };
    facts.settings.hideSelfUpdating = true;
    facts.search = "  APP\n";

    const DigestPass pass = DigestPass::compute(facts);
    EXPECT_EQ(pass.visibleIDs(),
              (std::vector<std::string>{"plain.app", "attention.app", "reported.app"}));
    EXPECT_EQ(pass.hiddenRows, 1);
    EXPECT_EQ(pass.offeredIDs,
              (DigestPass::IDs{"attention.app", "plain.app", "self.app", "reported.app"}));
    EXPECT_EQ(pass.pickRefusals.size(), 1u);
    EXPECT_EQ(pass.pickRefusals.at("attention.app"), UpdatePicks::Refusal::working);
    EXPECT_EQ(pass.tickableIDs(), (DigestPass::IDs{"plain.app", "self.app", "reported.app"}));

    facts.search = "plain";
    const DigestPass narrowed = DigestPass::compute(facts);
    EXPECT_EQ(narrowed.visibleIDs(), (std::vector<std::string>{"plain.app"}));
    EXPECT_EQ(narrowed.hiddenRows, 0);  // counted under the same search
    EXPECT_EQ(narrowed.offeredIDs, pass.offeredIDs);
    EXPECT_EQ(narrowed.pickRefusals, pass.pickRefusals);

    facts.settings.hideSelfUpdating = false;
    facts.search.clear();
    EXPECT_EQ(DigestPass::compute(facts).hiddenRows, 0);
}

TEST(DigestPassRows, BetasListedApartOnlyUnderThePreference) {
    auto beta = digestOffer("beta.app", "3.0b1");
    beta.release.stability = ReleaseStability::prerelease;
    auto facts =
        pageFacts(pageDigest({}, {digestItemOf(beta), digestItemOf(digestOffer("b.app"))}));
    EXPECT_TRUE(DigestPass::compute(facts).beta.empty());
    facts.prefs.listBetasSeparately = true;
    const DigestPass pass = DigestPass::compute(facts);
    EXPECT_EQ(appIDsOf(pass.beta), (std::vector<std::string>{"beta.app"}));
    EXPECT_EQ(pass.visibleIDs(), (std::vector<std::string>{"b.app", "beta.app"}));
}

TEST(DigestPassEmptyState, HiddenRowsComeBeforeTheSearchAndAResultBeforeCaughtUp) {
    struct Case {
        const char* what;
        std::vector<DigestItem> plain;
        const char* search;
        bool hide;
        std::size_t pinned;
        bool hasResult;
        bool scanning;
        bool failed;
        Empty expected;
    };
    const auto self = selfUpdatingItem("self.app");
    const auto plain = digestItemOf(digestOffer("plain.app"));
    const Case cases[] = {
        {"rows visible", {plain}, "", false, 0, true, false, false, Empty::none},
        {"the only match is hidden",
         {self, plain},
         "self",
         true,
         0,
         true,
         false,
         false,
         Empty::allHidden},
        {"nothing matches", {self, plain}, "zzz", true, 0, true, false, false, Empty::noMatches},
        {"pinned alone", {}, "", false, 2, true, false, false, Empty::none},
        {"nothing waits", {}, "", false, 0, true, false, false, Empty::caughtUp},
        {"no result yet", {}, "", false, 0, false, false, false, Empty::none},
        {"scan running", {}, "", false, 0, true, true, false, Empty::none},
        {"scan failed", {}, "", false, 0, true, false, true, Empty::none},
    };
    for (const auto& c : cases) {
        auto facts = pageFacts(pageDigest({}, c.plain));
        facts.search = c.search;
        facts.settings.hideSelfUpdating = c.hide;
        facts.pinnedShown = c.pinned;
        facts.hasResult = c.hasResult;
        facts.scanning = c.scanning;
        facts.lastScanFailed = c.failed;
        EXPECT_EQ(DigestPage::emptyState(DigestPass::compute(facts), facts), c.expected) << c.what;
    }
}

TEST(DigestPassEmptyState, WordsOfEachStateWithTheTrimmedSearchAndTheCount) {
    auto facts = pageFacts(pageDigest({}, {}));
    facts.search = "  zed\n";
    facts.statusCount = 40;
    EXPECT_EQ(DigestPage::emptyText(Empty::none, facts), std::nullopt);

    const auto noMatches = DigestPage::emptyText(Empty::noMatches, facts);
    ASSERT_TRUE(noMatches);
    EXPECT_EQ(noMatches->title, "No updates match");
    EXPECT_EQ(noMatches->message, "No update matches \u201Czed\u201D.");
    EXPECT_EQ(noMatches->symbol, "magnifyingglass");
    EXPECT_FALSE(noMatches->successTint);

    const auto hidden = DigestPage::emptyText(Empty::allHidden, facts);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->title, "Hidden updates");
    EXPECT_EQ(hidden->symbol, "eye.slash");

    const auto caughtUp = DigestPage::emptyText(Empty::caughtUp, facts);
    ASSERT_TRUE(caughtUp);
    EXPECT_EQ(caughtUp->title, "You are all caught up");
    EXPECT_EQ(caughtUp->message,
              "No supported updates are waiting \u00B7 " + Copy::apps(40) + " scanned");
    EXPECT_TRUE(caughtUp->successTint);

    // A running check, or a result without applications, reads as checking.
    for (const auto& [scanning, count] : {std::pair{true, std::size_t{40}}, {false, std::size_t{0}}}) {
        facts.scanning = scanning;
        facts.statusCount = count;
        const auto checking = DigestPage::emptyText(Empty::caughtUp, facts);
        ASSERT_TRUE(checking);
        EXPECT_EQ(checking->title, "Checking your apps");
        EXPECT_EQ(checking->symbol, "checkmark.seal.fill");
        EXPECT_TRUE(checking->successTint);
    }
}

TEST(DigestPassFacts, SelectionSummaryCountsOnlyVisibleRowsButTheControllersBytes) {
    auto facts = pageFacts(
        pageDigest({}, {digestItemOf(digestOffer("a.app")), digestItemOf(digestOffer("b.app")),
                        digestItemOf(digestOffer("c.app"))}));
    facts.selection = {"a.app", "b.app"};
    facts.search = "a.app";
    EXPECT_EQ(DigestPage::selectionSummary(DigestPass::compute(facts), facts), "1 of 3 chosen");
    facts.selectedBytes = 2'500'000;
    EXPECT_EQ(DigestPage::selectionSummary(DigestPass::compute(facts), facts),
              "1 of 3 chosen \u00B7 2.5 MB");
}

TEST(DigestPassFacts, WaitingItemsAreThoseWhoseEngineStateWaitsForThePerson) {
    struct Case {
        const char* id;
        std::optional<AppUpdateState> state;
        bool waits;
    };
    const Case cases[] = {
        {"decision", AppUpdateState::waitingOnDecision("A", "B"), true},
        {"identifier", AppUpdateState::waitingOnIdentifierDecision("a", "b", "T"), true},
        {"review", AppUpdateState::queuedForReview(1), true},
        {"installer", AppUpdateState::failed("no", true), true},
        {"failed", AppUpdateState::failed("no", false), false},
        {"opening", AppUpdateState::plain(AppUpdateState::Kind::waitingOnInstaller), true},
        {"handoff", AppUpdateState::plain(AppUpdateState::Kind::waitingOnHandoffApproval), true},
        {"queued", AppUpdateState::queued(1), false},
        {"none", std::nullopt, false},
    };
    std::vector<DigestItem> items;
    std::map<std::string, std::optional<AppUpdateState>, std::less<>> states;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        items.push_back(digestItemOf(digestOffer(c.id)));
        states.emplace(c.id, c.state);
        if (c.waits) {
            expected.emplace_back(c.id);
        }
    }
    auto facts = pageFacts(pageDigest({}, items));
    facts.stateFor = [&states](std::string_view id) { return states.find(id)->second; };
    EXPECT_EQ(appIDsOf(DigestPage::waitingItems(DigestPass::compute(facts), facts)), expected);
}

TEST(DigestPassFacts, NoticesTheListCarries) {
    auto facts = pageFacts(pageDigest({}, {}));
    const auto carries = [&facts] {
        return DigestPage::listCarriesNotices(DigestPass::compute(facts), facts);
    };
    EXPECT_FALSE(carries());
    facts.temporaryFilesReclaimable = 999'999'999;
    EXPECT_FALSE(carries());
    facts.temporaryFilesReclaimable = 1'000'000'000;
    EXPECT_TRUE(carries());
    facts.temporaryFilesNoticeDismissed = true;
    EXPECT_FALSE(carries());

    facts.updatedElsewhere = 1;
    EXPECT_TRUE(carries());
    facts.prefs.showRunNotices = false;
    EXPECT_FALSE(carries());
    facts.homebrewCardCount = 1;
    EXPECT_TRUE(carries());

    EXPECT_FALSE(DigestPage::footerHasContent(facts));
    facts.hasUnattendedRefusal = true;
    EXPECT_TRUE(DigestPage::footerHasContent(facts));
}

}  // namespace
}  // namespace quellmark
