#include "QuellmarkCore/viewmodels/UncoveredList.hpp"

#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using namespace quellmark::testing;
using Kind = ScanResult::StoredStatus::Kind;

std::vector<std::string> uncoveredIDs(const std::vector<ScanResult::StoredStatus>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

ScanResult::StoredStatus reportedUncovered(const std::string& id,
                                           std::vector<SourceReport> reports) {
    auto row = plainRow(id, Kind::uncovered);
    row.sourceReports = std::move(reports);
    return row;
}

SourceReport offeringReport(UpdateChannel channel, std::string version) {
    SourceReport report;
    report.channel = channel;
    report.outcome = SourceReport::Outcome::Version{std::move(version)};
    return report;
}

SourceReport turnedOffReport(UpdateChannel channel, std::optional<std::string> version) {
    SourceReport report;
    report.channel = channel;
    report.outcome = SourceReport::Outcome::TurnedOff{std::move(version)};
    return report;
}

TEST(UncoveredList, ListsUncoveredAppsThatAreNeitherIgnoredNorTheSystemsOwn) {
    const std::vector<ScanResult::StoredStatus> rows = {
        plainRow("com.apple.Keynote", Kind::uncovered),
        plainRow("COM.APPLE.Pages", Kind::uncovered),
        plainRow("com.applesauce.tool", Kind::uncovered),
        plainRow("com.apple", Kind::uncovered),
        plainRow("ignored.app", Kind::uncovered),
        plainRow("ignored.current", Kind::upToDate),
        plainRow("failed.app", Kind::checkFailed),
        plainRow("plain.app", Kind::uncovered),
    };
    const UncoveredList::Ignored ignoring = {"ignored.app", "ignored.current", "PLAIN.APP"};

    EXPECT_EQ(uncoveredIDs(UncoveredList::visible(rows, ignoring)),
              (std::vector<std::string>{"com.applesauce.tool", "com.apple", "plain.app"}));
    EXPECT_EQ(uncoveredIDs(UncoveredList::requestable(rows, ignoring)),
              (std::vector<std::string>{"com.applesauce.tool", "com.apple", "plain.app"}));
    EXPECT_FALSE(UncoveredList::isListed(rows[4], ignoring));
    EXPECT_TRUE(UncoveredList::isListed(rows[4], {}));
}

TEST(UncoveredList, AHomebrewSourceTurnedOffWithAVersionMakesTheAppUnrequestable) {
    struct Case {
        const char* what;
        std::optional<std::vector<SourceReport>> reports;
        bool requestable;
    };
    const std::vector<Case> cases = {
        {"no reports", std::nullopt, true},
        {"homebrew turned off naming 3.1",
         {{turnedOffReport(UpdateChannel::homebrew, "3.1")}},
         false},
        {"homebrew turned off, empty version",
         {{turnedOffReport(UpdateChannel::homebrew, "")}},
         true},
        {"homebrew turned off, no version",
         {{turnedOffReport(UpdateChannel::homebrew, std::nullopt)}},
         true},
        {"another channel turned off naming 3.1",
         {{turnedOffReport(UpdateChannel::sparkle, "3.1")}},
         true},
        {"homebrew offering 3.1 without being turned off",
         {{offeringReport(UpdateChannel::homebrew, "3.1")}},
         true},
        {"one of several reports",
         {{SourceReport{}, turnedOffReport(UpdateChannel::homebrew, "3.1")}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto row = plainRow("app", Kind::uncovered);
        row.sourceReports = c.reports;
        EXPECT_EQ(UncoveredList::visible({row}, {}).size(), 1U);
        EXPECT_EQ(UncoveredList::requestable({row}, {}).size(), c.requestable ? 1U : 0U);
    }
}

TEST(UncoveredList, BulkRequestsLeaveOutUnsignedAppsAndTogetherGiveTheRequestableOnes) {
    auto signedA = plainRow("a", Kind::uncovered);
    auto unsignedB = plainRow("b", Kind::uncovered);
    unsignedB.app.hasNoSigningIdentity = true;
    auto signedC = plainRow("c", Kind::uncovered);
    auto unsignedD = plainRow("d", Kind::uncovered);
    unsignedD.app.hasNoSigningIdentity = true;
    auto covered = reportedUncovered("e", {turnedOffReport(UpdateChannel::homebrew, "1.2")});
    auto ignoredUnsigned = plainRow("f", Kind::uncovered);
    ignoredUnsigned.app.hasNoSigningIdentity = true;
    const std::vector<ScanResult::StoredStatus> rows = {signedA, unsignedB, covered,
                                                        signedC, unsignedD, ignoredUnsigned};
    const UncoveredList::Ignored ignoring = {"f"};

    const auto inBulk = UncoveredList::requestableInBulk(rows, ignoring);
    const auto leftOut = UncoveredList::leftOutOfBulk(rows, ignoring);
    EXPECT_EQ(uncoveredIDs(inBulk), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(uncoveredIDs(leftOut), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(inBulk.size() + leftOut.size(), UncoveredList::requestable(rows, ignoring).size());
    EXPECT_EQ(uncoveredIDs(UncoveredList::leftOutOfBulk(rows)),
              (std::vector<std::string>{"b", "d", "f"}));
}

TEST(UncoveredList, TheLeftOutNoteCountsOnlyFromOne) {
    EXPECT_EQ(UncoveredList::leftOutOfBulkNote(0), std::nullopt);
    EXPECT_EQ(UncoveredList::leftOutOfBulkNote(-1), std::nullopt);
    EXPECT_EQ(UncoveredList::leftOutOfBulkNote(1),
              "1 app nobody signed is left out. Request it from its own row.");
    EXPECT_EQ(UncoveredList::leftOutOfBulkNote(2),
              "2 apps nobody signed are left out. Request each from its own row.");
}

TEST(UncoveredList, RowLinesExplainACopyWithoutBundleIDAndAnUnsignedApp) {
    auto both = plainRow("quellmark.unidentified.3f2a", Kind::uncovered);
    both.app.hasNoSigningIdentity = true;
    both.app.shortVersion = " 4.2 ";
    EXPECT_EQ(UncoveredList::unidentifiedRowLine(both), "4.2 \u00B7 No bundle ID in this copy");
    EXPECT_EQ(UncoveredList::unsignedRowLine(both),
              "4.2 \u00B7 Not signed by a developer. Request coverage from this row's menu");

    both.app.shortVersion = "   ";
    EXPECT_EQ(UncoveredList::unidentifiedRowLine(both), "No bundle ID in this copy");

    auto capitals = plainRow("Quellmark.Unidentified.3f2a", Kind::uncovered);
    EXPECT_EQ(UncoveredList::unidentifiedRowLine(capitals), std::nullopt);
    EXPECT_EQ(UncoveredList::unsignedRowLine(capitals), std::nullopt);

    auto current = both;
    current.kind = Kind::upToDate;
    EXPECT_EQ(UncoveredList::unidentifiedRowLine(current), std::nullopt);
    EXPECT_EQ(UncoveredList::unsignedRowLine(current), std::nullopt);
    EXPECT_EQ(UncoveredList::noBundleIDMenuTitle(), "This Copy Has No Bundle ID");
}

}  // namespace
}  // namespace quellmark
