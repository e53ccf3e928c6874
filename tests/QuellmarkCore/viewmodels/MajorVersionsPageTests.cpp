// The major-versions page: the digest's major upgrades less routine bumps, and the up-to-date
// applications that announce an upgrade published apart, with the rules that leave one out.

#include <gtest/gtest.h>

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Copy.hpp"
#include "QuellmarkCore/viewmodels/MajorVersionsPage.hpp"
#include "tests/QuellmarkCore/viewmodels/DigestFixtures.hpp"

namespace quellmark {
namespace {

using testing::appIDsOf;
using testing::digestItemOf;
using testing::digestOffer;
using testing::offerRow;
using testing::plainRow;

const Date kMajorNow = dates::fromSecondsSinceReferenceDate(800000000);

/// An up-to-date row whose first announcing report names "Editor 3".
ScanResult::StoredStatus announcingRow(const std::string& id) {
    auto row = plainRow(id, ScanResult::StoredStatus::Kind::upToDate);
    row.app.name = "Editor";
    row.app.finderName = "Editor";
    AnnouncedUpgrade upgrade;
    upgrade.version = "3.0";
    upgrade.title = "Editor 3";
    SourceReport silent;
    SourceReport announcing;
    announcing.announcedUpgrade = upgrade;
    row.sourceReports = std::vector<SourceReport>{silent, announcing};
    return row;
}

std::vector<std::string> majorRowIDs(const MajorVersionsPage::Statuses& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

TEST(MajorVersionsPage, ListsMajorUpgradesLessRoutineBumpsAndTheAnnouncedRows) {
    const auto major = digestOffer("major", "2.0");
    const auto routine = digestOffer("routine", "5.0");
    const auto minor = digestOffer("minor", "1.1");
    const Digest digest({}, {digestItemOf(major), digestItemOf(routine), digestItemOf(minor)}, 0,
                        0, 0, 0, {}, {});
    const MajorVersionsPage::Statuses statuses{offerRow(minor), announcingRow("editor"),
                                               offerRow(major), offerRow(routine)};
    auto preferences = UpdatePreferences::defaults();
    preferences.routineMajorBumps = {"routine"};

    const MajorVersionsPage page(digest, statuses, preferences, kMajorNow);
    EXPECT_EQ(appIDsOf(page.updates), std::vector<std::string>{"major"});
    EXPECT_EQ(page.waitingUpdates, 1U);
    EXPECT_EQ(majorRowIDs(page.announced), std::vector<std::string>{"editor"});
    EXPECT_EQ(page.count(), 2U);
    EXPECT_EQ(majorRowIDs(page.rows(statuses)), (std::vector<std::string>{"major", "editor"}));

    EXPECT_EQ(MajorVersionsPage::subtitle(page.rows(statuses), digest),
              Copy::updates(1) + " \u00B7 " + Copy::upgrades(1));
    EXPECT_EQ(MajorVersionsPage::subtitle({offerRow(major)}, digest), Copy::updates(1));
    EXPECT_EQ(MajorVersionsPage::subtitle({}, digest), Copy::updates(0));
    EXPECT_EQ(MajorVersionsPage::subtitle({announcingRow("editor")}, digest), Copy::upgrades(1));
}

TEST(MajorVersionsPage, LeavesOutAnnouncementsThePersonOrTheMacAlreadyAnswered) {
    struct Case {
        const char* name;
        void (*change)(ScanResult::StoredStatus&, UpdatePreferences&,
                       MajorVersionsPage::Statuses&);
        bool announced;
    };
    const Case cases[] = {
        {"as it stands", [](auto&, auto&, auto&) {}, true},
        {"offers an update", [](auto& row, auto&, auto&) { row.update = digestOffer("editor"); },
         false},
        {"not up to date",
         [](auto& row, auto&, auto&) { row.kind = ScanResult::StoredStatus::Kind::checkFailed; },
         false},
        {"ignored", [](auto&, auto& prefs, auto&) { prefs.ignoredBundleIDs = {"editor"}; },
         false},
        {"carries an ignored tag",
         [](auto& row, auto& prefs, auto&) {
             row.app.finderTags = {"Work"};
             prefs.ignoredFinderTags = {"work"};
         },
         false},
        {"no report announces", [](auto& row, auto&, auto&) { row.sourceReports.reset(); },
         false},
        {"snoozed until tomorrow",
         [](auto&, auto& prefs, auto&) {
             prefs.holds["editor"] = UpdateHold{std::nullopt, kMajorNow + std::chrono::hours(24)};
         },
         false},
        {"the announced version skipped",
         [](auto&, auto& prefs, auto&) { prefs.holds["editor"] = UpdateHold{"3.0", std::nullopt}; },
         false},
        {"another version skipped",
         [](auto&, auto& prefs, auto&) { prefs.holds["editor"] = UpdateHold{"2.5", std::nullopt}; },
         true},
        {"the successor is installed",
         [](auto&, auto&, auto& among) {
             auto successor = plainRow("editor3", ScanResult::StoredStatus::Kind::upToDate);
             successor.app.name = "Editor 3";
             successor.app.finderName = "Editor 3";
             successor.app.path = Url::fileUrl(paths::rooted("/Applications") / "Editor 3.app");
             among.push_back(successor);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = announcingRow("editor");
        auto preferences = UpdatePreferences::defaults();
        MajorVersionsPage::Statuses among;
        c.change(row, preferences, among);
        among.insert(among.begin(), row);
        EXPECT_EQ(MajorVersionsPage::announcesSeparateUpgrade(row, preferences, among, kMajorNow),
                  c.announced);
    }
}

}  // namespace
}  // namespace quellmark
