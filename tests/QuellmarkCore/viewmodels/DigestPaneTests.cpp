#include "QuellmarkCore/viewmodels/DigestPane.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quellmark {
namespace {
using PaneEmpty = DigestPane::Empty;
using PaneHeader = DigestPane::Header;
using PaneClause = DigestPane::CheckedClause;

TEST(DigestPane, EmptyStateFirstMatchWins) {
    struct Case {
        const char* what;
        std::int64_t visible, hidden;
        bool searching, hasResult, scanning, scanFailed;
        PaneEmpty expected;
    };
    const std::vector<Case> cases = {
        {"rows visible", 2, 3, true, true, false, false, PaneEmpty::none},
        {"all hidden while searching", 0, 3, true, true, false, false, PaneEmpty::allHidden},
        {"search matches nothing", 0, 0, true, true, false, false, PaneEmpty::noMatches},
        {"caught up", 0, 0, false, true, false, false, PaneEmpty::caughtUp},
        {"no result yet", 0, 0, false, false, false, false, PaneEmpty::none},
        {"a check is running", 0, 0, false, true, true, false, PaneEmpty::none},
        {"the check failed", 0, 0, false, true, false, true, PaneEmpty::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DigestPane::empty(c.visible, c.hidden, c.searching, c.hasResult, c.scanning,
                                    c.scanFailed),
                  c.expected);
    }
}

TEST(DigestPane, HeaderFirstMatchWins) {
    struct Case {
        const char* what;
        bool scanFailed, running, scanning, hasResult;
        std::int64_t waiting, selected, picked;
        PaneHeader expected;
    };
    const std::vector<Case> cases = {
        {"failed check during a run", true, true, true, true, 4, 2, 1,
         PaneHeader::checkDidNotFinish},
        {"running", false, true, true, true, 4, 2, 1, PaneHeader::running},
        {"scanning with nothing waiting", false, false, true, true, 0, 2, 1, PaneHeader::scanning},
        {"scanning before any result", false, false, true, false, 4, 0, 0, PaneHeader::scanning},
        {"scanning beside waiting updates", false, false, true, true, 4, 0, 0, PaneHeader::resting},
        {"scanning beside waiting updates, ticked", false, false, true, true, 4, 0, 1,
         PaneHeader::picked},
        {"one ticked row whatever the selection", false, false, false, true, 4, 5, 1,
         PaneHeader::picked},
        {"two selected rows", false, false, false, true, 4, 2, 0, PaneHeader::selection},
        {"one selected row", false, false, false, true, 4, 1, 0, PaneHeader::resting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DigestPane::header(c.scanFailed, c.running, c.scanning, c.hasResult, c.waiting,
                                     c.selected, c.picked),
                  c.expected);
    }
}

TEST(DigestPane, CheckedClauseOnlyBesideTheQuietHeaders) {
    const Date at = Date{} + std::chrono::hours(5);
    for (const PaneHeader busy :
         {PaneHeader::checkDidNotFinish, PaneHeader::running, PaneHeader::scanning}) {
        EXPECT_EQ(DigestPane::checkedClause(busy, false, at), std::nullopt);
    }
    for (const PaneHeader quiet :
         {PaneHeader::picked, PaneHeader::selection, PaneHeader::resting}) {
        EXPECT_EQ(DigestPane::checkedClause(quiet, true, at), PaneClause::scanning());
        EXPECT_EQ(DigestPane::checkedClause(quiet, false, at), PaneClause::checked(at));
        EXPECT_EQ(DigestPane::checkedClause(quiet, false, std::nullopt),
                  PaneClause::notCheckedYet());
    }
    EXPECT_NE(PaneClause::checked(at), PaneClause::checked(at + std::chrono::seconds(1)));
    EXPECT_NE(PaneClause::checked(Date{}), PaneClause::notCheckedYet());
}

TEST(DigestPane, HeaderLineJoinsThePartsThatSaySomething) {
    EXPECT_EQ(DigestPane::headerLine(std::string(), std::string("3 updates")), "3 updates");
    EXPECT_EQ(DigestPane::headerLine(std::string("Checked"), std::nullopt), "Checked");
    EXPECT_EQ(DigestPane::headerLine(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(DigestPane::headerLine(std::string(), std::string()), std::nullopt);
    EXPECT_EQ(DigestPane::headerLine(std::string("3 updates"), std::string("Checked today")),
              "3 updates \u00B7 Checked today");
    EXPECT_EQ(DigestPane::lineSeparator, " \u00B7 ");
}

}  // namespace
}  // namespace quellmark
