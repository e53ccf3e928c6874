#include "QuellmarkCore/viewmodels/ActionPair.hpp"
#include "QuellmarkCore/viewmodels/AppListStatus.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "DigestFixtures.hpp"

namespace quellmark {
namespace {

using testing::plainRow;
using Kind = ScanResult::StoredStatus::Kind;

ScanResult::StoredStatus managedStatusRow(std::optional<ManagedSource> manager) {
    auto row = plainRow("com.example.managed", Kind::managed);
    row.managedBy = std::move(manager);
    return row;
}

TEST(AppListStatus, FollowsTheKindAndForManagedRowsTheManager) {
    const struct {
        ScanResult::StoredStatus row;
        AppListStatus::Value status;
    } cases[] = {
        {plainRow("a", Kind::upToDate), AppListStatus::upToDate},
        {plainRow("a", Kind::updateAvailable), AppListStatus::updatesAvailable},
        {plainRow("a", Kind::selfUpdating), AppListStatus::selfUpdating},
        {plainRow("a", Kind::checkFailed), AppListStatus::checkFailed},
        {plainRow("a", Kind::uncovered), AppListStatus::notYetCovered},
        {managedStatusRow(ManagedSource::vendor({"Creative Cloud", {}, {}, {}})),
         AppListStatus::managedElsewhere},
        {managedStatusRow(ManagedSource::mdm()), AppListStatus::managedElsewhere},
        {managedStatusRow(ManagedSource::discontinued()), AppListStatus::noLongerUpdated},
        {managedStatusRow(ManagedSource::companyInternal()), AppListStatus::internalApps},
        {managedStatusRow(ManagedSource::developmentBuild()), AppListStatus::developmentBuilds},
        {managedStatusRow(ManagedSource::appStore()), AppListStatus::appStoreManaged},
        {managedStatusRow(ManagedSource::setapp()), AppListStatus::appStoreManaged},
        {managedStatusRow(std::nullopt), AppListStatus::appStoreManaged},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppListStatus::of(c.row), c.status) << AppListStatus(c.status).rawValue();
    }
}

TEST(AppListStatus, RawValuesAndTitlesOfEveryCase) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"updatesAvailable", "Updates Available"}, {"checkFailed", "Check Failed"},
        {"notYetCovered", "Not Yet Covered"},       {"selfUpdating", "Self Updating"},
        {"appStoreManaged", "App Store Managed"},   {"managedElsewhere", "Managed Elsewhere"},
        {"noLongerUpdated", "No Longer Updated"},   {"internalApps", "Internal Apps"},
        {"developmentBuilds", "Development Builds"}, {"upToDate", "Up to Date"},
    };
    ASSERT_EQ(AppListStatus::allCases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const AppListStatus status = AppListStatus::allCases[i];
        EXPECT_EQ(status.rawValue(), expected[i].first);
        EXPECT_EQ(status.title(), expected[i].second);
        EXPECT_EQ(AppListStatus::fromRawValue(expected[i].first), status);
    }
    EXPECT_EQ(AppListStatus::fromRawValue("UpToDate"), std::nullopt);
    EXPECT_EQ(AppListStatus::fromRawValue(""), std::nullopt);
}

TEST(AppListShow, ReadsAndWritesItsRawValue) {
    EXPECT_EQ(AppListShow::fromRawValue("all"), AppListShow::all());
    EXPECT_EQ(AppListShow::fromRawValue("checkFailed"), AppListShow::only(AppListStatus::checkFailed));
    for (const char* bad : {"", "All", "only", "checkfailed", "all "}) {
        EXPECT_EQ(AppListShow::fromRawValue(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(AppListShow::all().rawValue(), "all");
    EXPECT_EQ(AppListShow::only(AppListStatus::internalApps).rawValue(), "internalApps");
    EXPECT_STREQ(AppListShow::storageKey, "allAppsShow");

    const std::unordered_set<AppListShow> set = {
        AppListShow::all(), AppListShow::only(AppListStatus::upToDate), AppListShow::all()};
    EXPECT_EQ(set.size(), 2U);
    EXPECT_NE(AppListShow::all(), AppListShow::only(AppListStatus::upToDate));
}

TEST(AppListShow, ShowsTheRowsOfItsStatus) {
    const auto failed = plainRow("a", Kind::checkFailed);
    const auto current = plainRow("b", Kind::upToDate);
    const auto internal = managedStatusRow(ManagedSource::companyInternal());
    EXPECT_TRUE(AppListShow::all().shows(failed));
    EXPECT_TRUE(AppListShow::all().shows(internal));
    EXPECT_TRUE(AppListShow::only(AppListStatus::checkFailed).shows(failed));
    EXPECT_FALSE(AppListShow::only(AppListStatus::checkFailed).shows(current));
    EXPECT_TRUE(AppListShow::only(AppListStatus::internalApps).shows(internal));
    EXPECT_FALSE(AppListShow::only(AppListStatus::appStoreManaged).shows(internal));
}

TEST(AppListShow, EmptyMessageNamesTheStatusAndTheTrimmedSearch) {
    const auto failed = AppListShow::only(AppListStatus::checkFailed);
    const std::string none =
        "All Apps is showing only Check Failed, which holds no apps. To see every app, choose "
        "View > Show > All Apps.";
    EXPECT_EQ(failed.emptyMessage(""), none);
    EXPECT_EQ(failed.emptyMessage("   "), none);
    EXPECT_EQ(failed.emptyMessage("\t\n "), none);
    EXPECT_EQ(failed.emptyMessage(" \tZoom\n"),
              "All Apps is showing only Check Failed, and none of those match \u201CZoom\u201D. To "
              "see every app, choose View > Show > All Apps.");
    // A search holding a placeholder is quoted as typed.
    EXPECT_EQ(AppListShow::only(AppListStatus::upToDate).emptyMessage("%@"),
              "All Apps is showing only Up to Date, and none of those match \u201C%@\u201D. To "
              "see every app, choose View > Show > All Apps.");
    EXPECT_EQ(AppListShow::all().emptyMessage(""), std::nullopt);
    EXPECT_EQ(AppListShow::all().emptyMessage("Zoom"), std::nullopt);
}

TEST(ActionPair, ArrangesTwoButtonsByTheSpaceThereIs) {
    using SideBySide = ActionPair::SideBySide;
    const ActionPair::Arrangement stacked = ActionPair::Stacked{};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double first, second, available;
        ActionPair::Arrangement expected;
    } cases[] = {
        {80, 120, 400, SideBySide{120, 120}},
        {80, 120, 220, SideBySide{92, 120}},
        {80, 120, 208, SideBySide{80, 120}},
        {80, 120, 200, stacked},
        {120, 80, 220, SideBySide{120, 92}},
        {100, 100, 300, SideBySide{100, 100}},
        {0, 120, 400, stacked},
        {80, 0, 400, stacked},
        {-5, 120, 400, stacked},
        {nan, 120, 400, stacked},
        {80, 120, nan, stacked},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ActionPair::arrangement(c.first, c.second, 8, c.available), c.expected)
            << c.first << " " << c.second << " " << c.available;
    }
}

}  // namespace
}  // namespace quellmark
