#include "QuellmarkCore/viewmodels/AppListOrder.hpp"

#include "QuellmarkCore/history/OutsideUpdates.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "DigestFixtures.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::digestApp;
using Kind = ScanResult::StoredStatus::Kind;

const Date orderNow = dates::fromSecondsSinceReferenceDate(800'000'000);
constexpr std::chrono::hours orderDay{24};

ScanResult::StoredStatus namedRow(const std::string& id, const std::string& name) {
    ScanResult::StoredStatus row;
    row.app = digestApp(id, name);
    row.kind = Kind::upToDate;
    return row;
}

std::vector<std::string> sectionIDs(const AppListModel::Section& section) {
    std::vector<std::string> ids;
    for (const auto& row : section.rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

HistoryRecord lastUpdatedRecord(const std::string& bundleID, Date date,
                                HistoryRecord::Outcome outcome = HistoryRecord::Outcome::installed()) {
    return HistoryRecord({.bundleID = bundleID,
                          .appName = bundleID,
                          .fromVersion = "1.0",
                          .toVersion = "2.0",
                          .date = date,
                          .outcome = std::move(outcome),
                          .channel = UpdateChannel::sparkle});
}

TEST(AppListOrder, RawValuesAndStorageKey) {
    EXPECT_EQ(AppListOrder::fromRawValue("name"), AppListOrder(AppListOrder::name));
    EXPECT_EQ(AppListOrder::fromRawValue("lastUpdated"), AppListOrder(AppListOrder::lastUpdated));
    EXPECT_EQ(AppListOrder::fromRawValue("newestFirst"), std::nullopt);
    EXPECT_EQ(AppListOrder::fromRawValue(""), std::nullopt);
    EXPECT_EQ(AppListOrder(AppListOrder::lastUpdated).rawValue(), "lastUpdated");
    EXPECT_STREQ(AppListOrder::storageKey, "allAppsSortOrder");
    EXPECT_EQ(AppListOrder(), AppListOrder(AppListOrder::name));
}

TEST(AppListOrder, LastUpdatedReordersRowsWithinEachSectionOnly) {
    // Rows come in name order; the second section has no dates at all.
    const std::vector<AppListModel::Section> sections = {
        {"Sparkle",
         {namedRow("a", "Alpha"), namedRow("b", "beta"), namedRow("c", "Gamma"),
          namedRow("d", "Delta 10"), namedRow("e", "Delta 9")},
         std::nullopt},
        {"GitHub", {namedRow("f", "Foxtrot"), namedRow("g", "golf")}, AppListStatus::upToDate},
    };
    const LastUpdatedDates dated = {
        {"c", orderNow - orderDay},
        {"a", orderNow - 3 * orderDay},
        // Two applications updated at the same instant are in name order, digits by value.
        {"d", orderNow - 2 * orderDay},
        {"e", orderNow - 2 * orderDay},
        {"nothing", orderNow},
    };

    EXPECT_EQ(AppListOrder(AppListOrder::name).ordered(sections, dated), sections);

    const auto ordered = AppListOrder(AppListOrder::lastUpdated).ordered(sections, dated);
    ASSERT_EQ(ordered.size(), 2U);
    EXPECT_EQ(sectionIDs(ordered[0]), (std::vector<std::string>{"c", "e", "d", "a", "b"}));
    EXPECT_EQ(ordered[0].title, "Sparkle");
    EXPECT_EQ(ordered[0].status, std::nullopt);
    EXPECT_EQ(sectionIDs(ordered[1]), (std::vector<std::string>{"f", "g"}));
    EXPECT_EQ(ordered[1].title, "GitHub");
    EXPECT_EQ(ordered[1].status, AppListStatus::upToDate);
}

TEST(AppListOrder, RowsOfOneNameAndDateKeepTheirPlaceInTheSection) {
    const std::vector<AppListModel::Section> sections = {
        {"", {namedRow("z", "Same"), namedRow("y", "Same"), namedRow("x", "Other")}, std::nullopt}};
    const auto ordered = AppListOrder(AppListOrder::lastUpdated).ordered(sections, {});
    EXPECT_EQ(sectionIDs(ordered[0]), (std::vector<std::string>{"x", "z", "y"}));
    const LastUpdatedDates sameDay = {{"z", orderNow}, {"y", orderNow}};
    EXPECT_EQ(sectionIDs(AppListOrder(AppListOrder::lastUpdated).ordered(sections, sameDay)[0]),
              (std::vector<std::string>{"z", "y", "x"}));
}

TEST(AppListOrder, NoteAndLine) {
    EXPECT_EQ(AppListOrder::note("Yesterday"), "Updated Yesterday");
    EXPECT_EQ(AppListOrder::line("Up to date", std::nullopt), "Up to date");
    EXPECT_EQ(AppListOrder::line(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(AppListOrder::line("", std::nullopt), "");
    EXPECT_EQ(AppListOrder::line("", "Updated Today"), "Updated Today");
    EXPECT_EQ(AppListOrder::line(std::nullopt, "Updated Today"), "Updated Today");
    EXPECT_EQ(AppListOrder::line("1.2 \u00B7 Up to date", "Updated Today"),
              "1.2 \u00B7 Up to date \u00B7 Updated Today");
}

TEST(AppLastUpdated, TheLaterOfHistoryAndBundleDateWins) {
    const Date lastMonth = orderNow - 30 * orderDay;
    const Date lastYear = orderNow - 365 * orderDay;
    const Date today = orderNow - std::chrono::hours(2);
    EXPECT_EQ(AppLastUpdated::date(lastMonth, today, orderNow), today);
    EXPECT_EQ(AppLastUpdated::date(today, lastYear, orderNow), today);
    EXPECT_EQ(AppLastUpdated::date(std::nullopt, orderNow + orderDay, orderNow), std::nullopt);
    EXPECT_EQ(AppLastUpdated::date(lastYear, orderNow + orderDay, orderNow), lastYear);
    EXPECT_EQ(AppLastUpdated::date(std::nullopt, orderNow, orderNow), orderNow);
    EXPECT_EQ(AppLastUpdated::date(std::nullopt, std::nullopt, orderNow), std::nullopt);
}

TEST(AppLastUpdated, InstalledKeepsTheLatestInstalledOutcome) {
    const std::vector<HistoryRecord> history = {
        lastUpdatedRecord("a", orderNow - 5 * orderDay),
        lastUpdatedRecord("a", orderNow - 2 * orderDay),
        lastUpdatedRecord("a", orderNow - 9 * orderDay),
        lastUpdatedRecord("a", orderNow - orderDay, HistoryRecord::Outcome::failed("disk full")),
        lastUpdatedRecord("b", orderNow, HistoryRecord::Outcome::skipped("skipped")),
        lastUpdatedRecord("c", orderNow, HistoryRecord::Outcome::rolledBack()),
    };
    EXPECT_EQ(AppLastUpdated::installed(history),
              (LastUpdatedDates{{"a", orderNow - 2 * orderDay}}));
}

TEST(AppLastUpdated, DatesReadEveryBundleOnceAndMeetTheHistoryByIdentifier) {
    const testing::TempDir folder;
    const auto bundleAt = [&](const std::string& name, std::optional<Date> modified) {
        const auto path = folder.path() / (name + ".app");
        std::filesystem::create_directories(path / "Contents");
        if (modified) {
            std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(*modified));
        }
        return Url::fileUrl(path);
    };
    auto history = digestApp("com.example.history");
    history.path = bundleAt("History", orderNow - 365 * orderDay);
    auto bundle = digestApp("com.example.bundle");
    bundle.path = bundleAt("Bundle", orderNow - orderDay);
    // Only a failed attempt in the history: the bundle's date decides.
    auto failed = digestApp("com.example.failed");
    failed.path = bundleAt("Failed", orderNow - 40 * orderDay);
    auto future = digestApp("com.example.future");
    future.path = bundleAt("Future", orderNow + orderDay);
    auto missing = digestApp("com.example.missing");
    missing.path = Url::fileUrl(folder.path() / "Missing.app");

    const std::vector<HistoryRecord> records = {
        lastUpdatedRecord("com.example.history", orderNow - std::chrono::hours(3)),
        lastUpdatedRecord("com.example.failed", orderNow, HistoryRecord::Outcome::failed("no")),
    };
    std::map<std::string, int> reads;
    const AppLastUpdated::ModifiedReader reader = [&](const Url& url) {
        ++reads[url.filePath().filename().string()];
        return OutsideUpdates::bundleModified(url);
    };
    const auto dates =
        AppLastUpdated::dates({history, bundle, failed, future, missing}, records, reader, orderNow);
    EXPECT_EQ(dates, (LastUpdatedDates{
                         {"com.example.history", orderNow - std::chrono::hours(3)},
                         {"com.example.bundle", orderNow - orderDay},
                         {"com.example.failed", orderNow - 40 * orderDay},
                     }));
    EXPECT_EQ(reads, (std::map<std::string, int>{{"Bundle.app", 1}, {"Failed.app", 1},
                                                 {"Future.app", 1}, {"History.app", 1},
                                                 {"Missing.app", 1}}));

    // A later copy of one identifier without a date takes the earlier copy's entry away.
    auto copy = bundle;
    copy.path = missing.path;
    EXPECT_EQ(AppLastUpdated::dates({bundle, copy}, {}, reader, orderNow), LastUpdatedDates{});
    EXPECT_EQ(OutsideUpdates::bundleModified(*Url::parse("https://example.com/A.app")),
              std::nullopt);
}

}  // namespace
}  // namespace quellmark
