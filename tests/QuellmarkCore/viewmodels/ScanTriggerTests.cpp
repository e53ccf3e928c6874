#include "QuellmarkCore/viewmodels/ScanEcho.hpp"
#include "QuellmarkCore/viewmodels/ScanTrigger.hpp"
#include "QuellmarkCore/viewmodels/SectionArrival.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;

TEST(ScanTriggerTest, EachReasonCarriesItsEffects) {
    struct Case {
        ScanTrigger trigger;
        bool gitHubAfresh;
        bool forgetsCatalogueAge;
        bool forcesUpdateCheck;
        bool startsRun;  // with automatic installs on
    };
    const std::vector<Case> cases = {
        {ScanTrigger::personAsked, true, true, true, true},
        {ScanTrigger::stale, false, true, false, false},
        {ScanTrigger::updatedElsewhere, false, true, false, false},
        {ScanTrigger::rolledBack, false, true, false, false},
        {ScanTrigger::sourcesChanged, false, false, false, false},
        {ScanTrigger::beforeUpdateAll, true, true, false, false},
    };
    ASSERT_EQ(cases.size(), kAllScanTriggers.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.trigger, kAllScanTriggers[i]);
        EXPECT_EQ(asksGitHubAfresh(c.trigger), c.gitHubAfresh) << i;
        EXPECT_EQ(forgetsHomebrewCatalogueAge(c.trigger), c.forgetsCatalogueAge) << i;
        EXPECT_EQ(forcesSoftwareUpdate(c.trigger), c.forcesUpdateCheck) << i;
        EXPECT_EQ(startsAutomaticRun(c.trigger, true), c.startsRun) << i;
        EXPECT_FALSE(startsAutomaticRun(c.trigger, false)) << i;
    }
}

TEST(ScanEchoTest, OnlyAResultThatDiffersFromTheScreenIsForwarded) {
    ScanResult shown;
    shown.scannedAt = dates::fromSecondsSinceReferenceDate(100);
    shown.statuses = {offerRow(digestOffer("a")), plainRow("b", ScanResult::StoredStatus::Kind::upToDate)};
    shown.revision = 3;

    EXPECT_TRUE(ScanEcho::forward(shown, nullptr));
    EXPECT_FALSE(ScanEcho::forward(shown, &shown));
    const ScanResult echo = shown;
    EXPECT_FALSE(ScanEcho::forward(echo, &shown));

    ScanResult newerOffer = shown;
    newerOffer.statuses[0] = offerRow(digestOffer("a", "2.1"));
    EXPECT_TRUE(ScanEcho::forward(newerOffer, &shown));
    ScanResult reread = shown;
    reread.statuses[1].rereadAt = dates::fromSecondsSinceReferenceDate(200);
    EXPECT_TRUE(ScanEcho::forward(reread, &shown));
    ScanResult nextRevision = shown;
    nextRevision.revision = 4;
    EXPECT_TRUE(ScanEcho::forward(nextRevision, &shown));
}

TEST(SectionArrivalTest, ARequestCarriesTheSelectionAcrossOneArrivalOnly) {
    using Clearing = SectionArrival::Clearing;
    SectionArrival arrival;
    EXPECT_EQ(arrival.clearing(true), (Clearing{.selection = true, .search = true}));
    EXPECT_EQ(arrival.clearing(false),
              (Clearing{.selection = true, .sourceFilter = true, .search = true}));

    arrival.request();
    EXPECT_EQ(arrival.clearing(true), (Clearing{.search = true, .statusFilter = true}));
    EXPECT_FALSE(arrival.carriesSelection);
    EXPECT_EQ(arrival.clearing(true), (Clearing{.selection = true, .search = true}));

    arrival.request();
    EXPECT_EQ(arrival.clearing(false), (Clearing{.sourceFilter = true, .search = true}));

    arrival.request();
    arrival.discard();
    EXPECT_EQ(arrival.clearing(true), (Clearing{.selection = true, .search = true}));
}

}  // namespace
}  // namespace quellmark
