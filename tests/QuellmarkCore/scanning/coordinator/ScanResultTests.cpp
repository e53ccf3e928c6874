#include <gtest/gtest.h>

#include <filesystem>

#include "CoordinatorTesting.hpp"
#include "QuellmarkCore/models/AppNameOrder.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;
using Outcome = SingleAppRescan::Outcome;
using testing::at;
using testing::result;
using testing::row;

TEST(ScanResult, AnsweredNothingOnlyWhenChecksFailedAndNoneAnswered) {
    struct Case {
        std::vector<Kind> kinds;
        bool answeredNothing;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{Kind::managed, Kind::uncovered, Kind::selfUpdating}, false},
        {{Kind::managed, Kind::uncovered, Kind::selfUpdating, Kind::checkFailed}, true},
        {{Kind::checkFailed, Kind::upToDate}, false},
        {{Kind::checkFailed, Kind::updateAvailable}, false},
    };
    for (const auto& c : cases) {
        std::vector<ScanResult::StoredStatus> rows;
        for (const Kind kind : c.kinds) {
            rows.push_back(row("id" + std::to_string(rows.size()), kind));
        }
        EXPECT_EQ(result(rows).answeredNothing(), c.answeredNothing) << c.kinds.size() << " rows";
    }
}

TEST(ScanResult, ReplacingAndRemovingGoByRowIdentity) {
    ScanResult scan =
        result({row("a", Kind::upToDate), row("b", Kind::uncovered), row("a", Kind::managed)}, 4);
    scan.homebrew = testing::inventory(1);

    const ScanResult replaced = scan.replacing(row("a", Kind::checkFailed));
    EXPECT_EQ(replaced.statuses[0].kind, Kind::checkFailed);
    EXPECT_EQ(replaced.statuses[2].kind, Kind::managed) << "only the first row of the ID";
    EXPECT_EQ(replaced.homebrew, scan.homebrew);
    EXPECT_EQ(replaced.revision, 4);
    EXPECT_EQ(scan.replacing(row("z", Kind::upToDate)), scan) << "never adds a row";

    const ScanResult removed = scan.removing("a");
    ASSERT_EQ(removed.statuses.size(), 1u);
    EXPECT_EQ(removed.statuses[0].app.id, "b");
    EXPECT_EQ(scan.removing("z"), scan);
    EXPECT_EQ(scan.removing("A"), scan) << "IDs compare exactly";
}

TEST(ScanResult, HomebrewDerivations) {
    const ScanResult plain = result({row("a", Kind::upToDate)});
    ScanResult withBoth = plain;
    withBoth.homebrew = testing::inventory(1);
    withBoth.homebrewProblem = testing::problem("list");

    const ScanResult replaced = withBoth.replacingHomebrew(testing::inventory(2));
    EXPECT_EQ(replaced.homebrew, testing::inventory(2));
    EXPECT_FALSE(replaced.homebrewProblem);
    EXPECT_EQ(replaced.statuses, plain.statuses);

    const ScanResult noted = withBoth.noting(testing::problem("info"));
    EXPECT_EQ(noted.homebrew, testing::inventory(1)) << "noting a problem keeps the inventory";
    EXPECT_EQ(noted.homebrewProblem, testing::problem("info"));

    // Carrying forward: the receiver's own inventory wins; its problem stays beside a carried one.
    EXPECT_EQ(withBoth.carryingForwardHomebrew(&replaced), withBoth);
    const ScanResult problemOnly = plain.noting(testing::problem("list"));
    const ScanResult carried = problemOnly.carryingForwardHomebrew(&replaced);
    EXPECT_EQ(carried.homebrew, testing::inventory(2));
    EXPECT_EQ(carried.homebrewProblem, testing::problem("list"));
    EXPECT_EQ(plain.carryingForwardHomebrew(nullptr), plain);
    EXPECT_EQ(plain.carryingForwardHomebrew(&plain), plain);
}

TEST(ScanResult, EqualityNoticesRereadTimesAndRevisions) {
    const ScanResult scan = result({row("a", Kind::upToDate), row("b", Kind::upToDate)}, 3);
    EXPECT_NE(scan.replacing(scan.statuses[1].reread(at(700'000'100))), scan);
    ScanResult newer = scan;
    newer.revision = 4;
    EXPECT_NE(newer, scan);
}

TEST(ScanResult, RowFromEachVerdictCarriesOnlyItsFields) {
    const InstalledApp app = testing::app("a");
    const Url page = *Url::parse("https://example.com/a");
    const auto made = [&](const AppStatus& verdict) {
        return ScanResult::StoredStatus::fromVerdict(verdict, {"github"}, {}, page);
    };

    const auto upToDate = made(AppStatus::UpToDate{app, UpdateChannel::homebrew});
    EXPECT_EQ(upToDate.kind, Kind::upToDate);
    EXPECT_EQ(upToDate.resolvedBy, UpdateChannel::homebrew);
    EXPECT_FALSE(upToDate.vendorPage);
    EXPECT_EQ(upToDate.failedSources, std::vector<std::string>{"github"});
    EXPECT_EQ(upToDate.sourceReports, std::vector<SourceReport>{});

    InstalledApp updated = app;
    updated.shortVersion = "1.1";
    const AvailableUpdate update(updated, UpdateChannel::github, RemoteRelease{});
    const auto available = made(AppStatus::UpdateAvailable{update});
    EXPECT_EQ(available.app, updated) << "the update's application";
    EXPECT_EQ(available.update, update);
    EXPECT_EQ(available.resolvedBy, UpdateChannel::github);

    const auto managed = made(AppStatus::Managed{app, ManagedSource::mdm()});
    EXPECT_EQ(managed.managedBy, ManagedSource::mdm());
    EXPECT_FALSE(managed.resolvedBy);

    const auto self = made(AppStatus::SelfUpdating{app, "3.0", UpdateChannel::selfUpdater});
    EXPECT_EQ(self.latestSelfUpdating, "3.0");
    EXPECT_EQ(self.resolvedBy, UpdateChannel::selfUpdater);

    const auto failed = made(AppStatus::CheckFailed{app, "offline"});
    EXPECT_EQ(failed.errorDescription, "offline");
    EXPECT_EQ(failed.vendorPage, page);
    EXPECT_FALSE(failed.resolvedBy);

    const auto uncovered = made(AppStatus::Uncovered{app});
    EXPECT_EQ(uncovered.vendorPage, page);
    EXPECT_FALSE(uncovered.errorDescription || uncovered.update || uncovered.managedBy ||
                 uncovered.rereadAt);
}

TEST(ScanResult, CopiesOfARowShareItsUpdateUntilOneIsEdited) {
    auto original = row("a", Kind::updateAvailable);
    RemoteRelease release;
    release.latestVersion = "2.0";
    original.update = AvailableUpdate(original.app, UpdateChannel::sparkle, release);
    auto copy = original;
    EXPECT_EQ(&*copy.update, &*original.update);

    copy.update.edit().release.latestVersion = "3.0";
    EXPECT_EQ(original.update->release.latestVersion, "2.0") << "the original is untouched";
    EXPECT_EQ(copy.update->release.latestVersion, "3.0");
    EXPECT_NE(copy, original);

    // Equal content compares equal whether shared or not; absent equals only absent.
    auto separate = original;
    separate.update = *original.update;
    EXPECT_NE(&*separate.update, &*original.update);
    EXPECT_EQ(separate, original);
    separate.update.reset();
    EXPECT_NE(separate, original);
    EXPECT_EQ(separate.update, SharedUpdate(std::nullopt));
    EXPECT_THROW(separate.update.value(), std::bad_optional_access);
}

TEST(ScanResult, ApplyingRescanOutcomes) {
    ScanResult scan =
        result({row("a", Kind::upToDate), row("b", Kind::uncovered), row("b", Kind::managed)});
    scan.homebrew = testing::inventory(1);
    scan.homebrewProblem = testing::problem("list");

    const ScanResult replaced = scan.applying(Outcome::Replaced{row("b", Kind::upToDate), {}});
    EXPECT_EQ(replaced, scan.replacing(row("b", Kind::upToDate)));

    // An inventory read during the rescan lands even when the row is not in the result.
    const ScanResult elsewhere =
        scan.applying(Outcome::Replaced{row("z", Kind::upToDate), testing::inventory(2)});
    EXPECT_EQ(elsewhere.statuses, scan.statuses);
    EXPECT_EQ(elsewhere.homebrew, testing::inventory(2));
    EXPECT_FALSE(elsewhere.homebrewProblem);
    EXPECT_EQ(scan.applying(Outcome::Replaced{row("z", Kind::upToDate), {}}), scan);

    EXPECT_EQ(scan.applying(Outcome::Removed{"b"}).statuses.size(), 1u);
    EXPECT_EQ(scan.applying(Outcome::Removed{"z"}), scan);
    EXPECT_EQ(scan.applying(Outcome::Unanswered{row("a", Kind::checkFailed)}), scan);
    EXPECT_EQ(scan.applying(Outcome::Superseded{}), scan);
}

TEST(ScanResult, RereadTimesCountOnlyRereadsAfterTheScan) {
    const ScanResult scan = result({});  // scanned at 700'000'000
    ScanResult rows = scan;
    rows.statuses = {row("a", Kind::upToDate).reread(scan.scannedAt),
                     row("b", Kind::upToDate).reread(at(700'000'010)),
                     row("b", Kind::upToDate).reread(at(700'000'005)), row("c", Kind::upToDate)};
    const auto times = rows.rereadTimes();
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times.at("b"), at(700'000'005)) << "the later row of an ID wins";
}

TEST(ScanResult, RowsDifferingAndRewrittenWithinOnePass) {
    const ScanResult earlier = result({row("a", Kind::upToDate), row("b", Kind::upToDate),
                                       row("c", Kind::upToDate), row("d", Kind::upToDate)});
    ScanResult later = earlier;
    later.statuses = {row("a", Kind::upToDate), row("b", Kind::upToDate).reread(at(1)),
                      row("d", Kind::upToDate), row("e", Kind::upToDate),
                      row("a", Kind::checkFailed)};
    const std::set<std::string> differing{"b", "c", "e"};
    EXPECT_EQ(later.rowsDiffering(earlier), differing) << "a is judged by its first row";
    EXPECT_EQ(later.rowsRewritten(earlier), differing);
    EXPECT_EQ(earlier.rowsRewritten(earlier), std::set<std::string>{});

    EXPECT_FALSE(later.rowsRewritten(std::nullopt));
    ScanResult otherPass = earlier;
    otherPass.scannedAt = at(700'000'001);
    EXPECT_FALSE(later.rowsRewritten(otherPass));
    EXPECT_FALSE(later.rowsRewritten(earlier.replacingHomebrew(testing::inventory(1))));
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;
using testing::row;

SourceReport channelReport(UpdateChannel channel, std::optional<AnnouncedUpgrade> upgrade) {
    SourceReport r;
    r.channel = channel;
    r.outcome.value = SourceReport::Outcome::Version{"4.2"};
    r.announcedUpgrade = std::move(upgrade);
    return r;
}

TEST(ScanResult, AnAnnouncementInAStoredRowReachesTheRowTexts) {
    const AnnouncedUpgrade five{"5.0", std::nullopt, Url::parse("https://tool.example/5")};
    auto upToDate = row("com.example.editor", Kind::upToDate);
    upToDate.sourceReports =
        std::vector<SourceReport>{channelReport(UpdateChannel::github, std::nullopt),
                                  channelReport(UpdateChannel::sparkle, five)};
    // Through scan.json, as the list reads it after a relaunch.
    const auto stored =
        nlohmann::json::parse(nlohmann::json(upToDate).dump()).get<ScanResult::StoredStatus>();

    const auto facts = stored.announcementRow();
    EXPECT_EQ(facts.appID, "com.example.editor");
    EXPECT_EQ(facts.path, std::filesystem::path("/Applications/Editor.app"));
    EXPECT_TRUE(facts.isUpToDate);
    EXPECT_EQ(AnnouncedUpgrade::announced(facts), five);
    EXPECT_EQ(AnnouncedUpgrade::rowLine(facts), "Up to date; Editor 5 is available as an upgrade");
    EXPECT_EQ(AnnouncedUpgrade::learnMorePage(facts), five.page);

    // An offered update that already reaches the announced major hides it.
    auto offering = stored;
    offering.kind = Kind::updateAvailable;
    RemoteRelease release;
    release.latestVersion = "5.1";
    offering.update = AvailableUpdate(offering.app, UpdateChannel::sparkle, release);
    EXPECT_FALSE(offering.announcementRow().isUpToDate);
    EXPECT_EQ(AnnouncedUpgrade::announced(offering.announcementRow()), std::nullopt);

    // A row read from a file without reports announces nothing.
    auto withoutReports = stored;
    withoutReports.sourceReports.reset();
    EXPECT_EQ(AnnouncedUpgrade::rowLine(withoutReports.announcementRow()), std::nullopt);
}

TEST(ScanResult, RowsSortIntoNameOrder) {
    auto first = row("same", Kind::upToDate, "Same");
    auto second = row("same", Kind::checkFailed, "Same");  // nothing tells it from `first`
    const std::vector<ScanResult::StoredStatus> rows = {
        row("com.example.ten", Kind::upToDate, "App 10"),
        second,
        row("b", Kind::upToDate, "Tool"),
        row("com.example.nine", Kind::upToDate, "App 9"),
        row("a", Kind::uncovered, "Tool"),
        first,
    };
    std::vector<std::string> order;
    std::vector<Kind> sameKinds;
    for (const auto& r : AppNameOrder::sorted(rows)) {
        order.push_back(r.app.id);
        if (r.app.id == "same") {
            sameKinds.push_back(r.kind);
        }
    }
    // Digits by value; one name is settled by identifier; full ties keep their input order.
    EXPECT_EQ(order, (std::vector<std::string>{"com.example.nine", "com.example.ten", "same",
                                               "same", "a", "b"}));
    EXPECT_EQ(sameKinds, (std::vector<Kind>{Kind::checkFailed, Kind::upToDate}));
}

}  // namespace
}  // namespace quellmark
