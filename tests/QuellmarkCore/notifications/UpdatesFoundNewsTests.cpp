#include "QuellmarkCore/notifications/UpdatesFoundNews.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {
using UpdatesFoundNews::CheckNews;
using UpdatesFoundNews::VersionMap;

Date newsDate(const char* iso) {
    return dates::parseIso8601(iso).value();
}

AvailableUpdate newsOffer(const std::string& id, std::string version) {
    InstalledApp app;
    app.id = id;
    app.bundleID = id;
    app.name = id;
    app.path = Url::fileUrl("/Applications/" + id + ".app");
    app.shortVersion = "1.0";
    RemoteRelease release;
    release.latestVersion = std::move(version);
    release.downloadURL = Url::parse("https://example.com/" + id + ".zip");
    return AvailableUpdate(std::move(app), UpdateChannel::sparkle, std::move(release));
}

TEST(UpdatesFoundNews, AfterACheckOnlyVersionsNewToTheBaselineAndUnannouncedAreNews) {
    const VersionMap a20{{"A", "2.0"}};
    const struct {
        const char* what;
        VersionMap waiting;
        std::optional<VersionMap> baseline;
        VersionMap scanBefore;
        VersionMap announced;
        bool announces;
    } cases[] = {
        {"already waiting before", a20, std::nullopt, a20, {}, false},
        {"new since the scan before", a20, std::nullopt, {{"A", "1.9"}}, {}, true},
        {"already announced", a20, std::nullopt, {}, a20, false},
        {"announced as 2.0.0", a20, std::nullopt, {}, {{"A", "2.0.0"}}, false},
        {"newer than announced", {{"A", "2.1"}}, a20, {}, a20, true},
        {"the baseline wins over the scan", a20, VersionMap{}, a20, {}, true},
        {"nothing waits", {}, std::nullopt, {}, {}, false},
    };
    for (const auto& c : cases) {
        const CheckNews news = UpdatesFoundNews::afterCheck(c.waiting, false, c.baseline,
                                                            c.scanBefore, c.announced, false);
        EXPECT_EQ(news, (CheckNews{c.announces, c.waiting})) << c.what;
    }
    // Quiet hours or a check that answered nothing: no notice, the baseline left as it was.
    for (const bool quiet : {true, false}) {
        EXPECT_EQ(UpdatesFoundNews::afterCheck({{"A", "2.1"}}, quiet, a20, {}, {}, !quiet),
                  (CheckNews{false, a20}));
        EXPECT_EQ(UpdatesFoundNews::afterCheck({{"A", "2.1"}}, quiet, std::nullopt, {}, {}, !quiet),
                  (CheckNews{false, std::nullopt}));
    }
    EXPECT_TRUE(UpdatesFoundNews::hasNews(a20, {{"B", "1.0"}}, {}));
    EXPECT_FALSE(UpdatesFoundNews::hasUnannounced({}, {}));
}

TEST(UpdatesFoundNews, VersionsAndRememberingKeepTheFirstOfAnIdAndOnlyInstalledApps) {
    EXPECT_EQ(UpdatesFoundNews::versions(
                  {newsOffer("A", "2.0"), newsOffer("B", "3.0"), newsOffer("A", "2.5")}),
              (VersionMap{{"A", "2.0"}, {"B", "3.0"}}));
    EXPECT_EQ(UpdatesFoundNews::remembering({{"B", "3.0"}}, {{"A", "2.0"}, {"B", "2.9"}},
                                            std::set<std::string>{"B"}),
              (VersionMap{{"B", "3.0"}}));
    EXPECT_EQ(UpdatesFoundNews::remembering({{"B", "3.0"}}, {{"A", "2.0"}}, std::nullopt),
              (VersionMap{{"A", "2.0"}, {"B", "3.0"}}));
}

TEST(UpdatesFoundNews, WaitingCountsTheScansOfferedUpdates) {
    ScanResult scan;
    for (const auto& [id, version] : {std::pair{"A", "2.0"}, std::pair{"B", "3.0"}}) {
        ScanResult::StoredStatus row;
        row.update = newsOffer(id, version);
        row.app = row.update->app;
        row.kind = ScanResult::StoredStatus::Kind::updateAvailable;
        scan.statuses.push_back(row);
    }
    UpdatePreferences preferences;
    preferences.ignoredBundleIDs.insert("B");
    EXPECT_EQ(UpdatesFoundNews::waiting(scan, preferences, newsDate("2024-05-06T08:00:00Z")),
              (VersionMap{{"A", "2.0"}}));
}

TEST(DigestSchedule, DueOnceFromTheStartOfTheLatestDigestWeekday) {
    const Calendar calendar = Calendar::inZone("Europe/Berlin");
    const std::int64_t monday = 2;
    const struct {
        const char* what;
        std::optional<Date> last;
        const char* now;
        std::int64_t weekday;
        bool due;
    } cases[] = {
        // 2024-05-06 is a Monday; Berlin is two hours ahead of UTC.
        {"never sent", std::nullopt, "2024-05-08T10:00:00Z", monday, true},
        {"sent this Monday", newsDate("2024-05-06T06:00:00Z"), "2024-05-08T10:00:00Z", monday,
         false},
        {"sent at Monday's first moment", newsDate("2024-05-05T22:00:00Z"), "2024-05-08T10:00:00Z",
         monday, false},
        {"sent the Sunday before", newsDate("2024-05-05T21:59:59Z"), "2024-05-08T10:00:00Z", monday,
         true},
        {"Monday midnight, sent the Monday before", newsDate("2024-04-29T06:00:00Z"),
         "2024-05-05T22:00:00Z", monday, true},
        {"Sunday, sent on Monday", newsDate("2024-05-06T06:00:00Z"), "2024-05-12T10:00:00Z", monday,
         false},
        {"Saturday digests", newsDate("2024-05-03T06:00:00Z"), "2024-05-04T10:00:00Z", 7, true},
        {"out of range reads as Monday", newsDate("2024-05-06T06:00:00Z"), "2024-05-08T10:00:00Z",
         INT64_MAX, false},
        {"far below the range", newsDate("2024-05-05T06:00:00Z"), "2024-05-08T10:00:00Z", INT64_MIN,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DigestSchedule::isDue(c.last, newsDate(c.now), c.weekday, calendar), c.due)
            << c.what;
    }
}

}  // namespace
}  // namespace quellmark
