#include <gtest/gtest.h>

#include "CoordinatorTesting.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;
using testing::row;
namespace rescan = SingleAppRescan;

TEST(SingleAppRescan, AvailabilityPutsARescanBeforeAFullCheckBeforeAnUpdate) {
    struct Case {
        bool appBusy, checkingEveryApp, alreadyChecking;
        rescan::Availability expected;
    };
    const Case cases[] = {
        {true, true, true, rescan::Availability::alreadyChecking},
        {false, false, true, rescan::Availability::alreadyChecking},
        {true, true, false, rescan::Availability::checkingEveryApp},
        {true, false, false, rescan::Availability::appBusy},
        {false, false, false, rescan::Availability::available},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.appBusy << c.checkingEveryApp << c.alreadyChecking);
        EXPECT_EQ(rescan::availability(c.appBusy, c.checkingEveryApp, c.alreadyChecking),
                  c.expected);
    }
}

TEST(SingleAppRescan, RowLineYieldsToAnUpdateThenShowsTheCheckThenTheNote) {
    using Line = rescan::RowLine;
    struct Case {
        bool rescanning;
        std::optional<std::string> note;
        bool appRunning;
        std::optional<Line> expected;
    };
    const std::vector<Case> cases = {
        {true, "note", true, std::nullopt},
        {true, "note", false, Line(Line::Checking{})},
        {false, "", false, Line(Line::Unanswered{""})},
        {false, "no source", false, Line(Line::Unanswered{"no source"})},
        {false, std::nullopt, false, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        EXPECT_EQ(rescan::rowLine(c.rescanning, c.note, c.appRunning), c.expected);
    }
}

TEST(SingleAppRescan, UnansweredNoteTakesTheSubtitleThenTheReasonThenTheSentence) {
    auto failed = row("com.a", Kind::checkFailed);
    const rescan::FailureSubtitle subtitle = [](const ScanResult::StoredStatus& r) {
        return r.failedSources.empty() ? std::nullopt
                                       : std::optional<std::string>("Could not check: Sparkle");
    };
    EXPECT_EQ(rescan::unansweredNote(failed, subtitle),
              "No update source answered, so this row was left as it was");
    failed.errorDescription = "the feed could not be read";
    EXPECT_EQ(rescan::unansweredNote(failed, subtitle), "the feed could not be read");
    EXPECT_EQ(rescan::unansweredNote(failed, {}), "the feed could not be read");
    failed.failedSources = {"sparkle"};
    EXPECT_EQ(rescan::unansweredNote(failed, subtitle), "Could not check: Sparkle");
}

TEST(SingleAppRescan, AFailedCheckReplacesOnlyARowWithoutAnAnswer) {
    const auto failed = row("com.a", Kind::checkFailed);
    EXPECT_TRUE(rescan::replaces(std::nullopt, failed));
    for (const Kind stored : {Kind::upToDate, Kind::updateAvailable}) {
        SCOPED_TRACE(rawValue(stored));
        EXPECT_FALSE(rescan::replaces(row("com.a", stored), failed));
        EXPECT_TRUE(rescan::replaces(row("com.a", stored), row("com.a", Kind::uncovered)));
    }
    for (const Kind stored :
         {Kind::managed, Kind::selfUpdating, Kind::checkFailed, Kind::uncovered}) {
        SCOPED_TRACE(rawValue(stored));
        EXPECT_TRUE(rescan::replaces(row("com.a", stored), failed));
    }
}

TEST(SingleAppRescan, RowFindsTheFirstAppOfTheID) {
    auto first = testing::app("com.a", "First");
    auto second = testing::app("com.a", "Second");
    const std::vector<InstalledApp> apps = {testing::app("com.b"), first, second};
    EXPECT_EQ(rescan::row("com.a", apps), first);
    EXPECT_EQ(rescan::row("com.a", std::vector<InstalledApp>{}), std::nullopt);
    EXPECT_EQ(rescan::row("com.A", apps), std::nullopt);
}

}  // namespace
}  // namespace quellmark
