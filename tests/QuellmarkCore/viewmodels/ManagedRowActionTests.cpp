#include <gtest/gtest.h>

#include "ManagedFixtures.hpp"
#include "QuellmarkCore/viewmodels/ManagedNewestVersionRows.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

namespace quellmark::testing {
namespace {

using Kind = ScanResult::StoredStatus::Kind;

ManagedUpdater bresinkUpdater() {
    return *ManagedUpdaterCatalog::releaseUpdater(kReleaseUpdaterApp);
}

TEST(ManagedRowActionTest, ReleaseUpdaterOnlyForReleasesWithoutDownloadOutsideTheStores) {
    EXPECT_EQ(ManagedRowAction::releaseUpdater(managedOffer(kReleaseUpdaterApp)), bresinkUpdater());
    EXPECT_EQ(ManagedRowAction::releaseUpdater(
                  managedOffer(kReleaseUpdaterApp, UpdateChannel::microsoftAutoUpdate)),
              bresinkUpdater());

    auto withDownload = managedOffer(kReleaseUpdaterApp, UpdateChannel::sparkle, true);
    auto store = managedOffer(kReleaseUpdaterApp, UpdateChannel::appStore);
    auto community = managedOffer(kReleaseUpdaterApp, UpdateChannel::community);
    auto receipt = managedOffer(kReleaseUpdaterApp);
    receipt.app.hasMASReceipt = true;
    auto setapp = managedOffer(kReleaseUpdaterApp);
    setapp.app.isSetappManaged = true;
    for (const auto& update :
         {withDownload, store, community, receipt, setapp, managedOffer("com.example.plain")}) {
        EXPECT_EQ(ManagedRowAction::releaseUpdater(update), std::nullopt) << update.app.id;
    }
}

TEST(ManagedRowActionTest, OpensItselfNeedsEveryCondition) {
    auto base = managedOffer("com.example.selfish");
    base.selfUpdatingHint = true;
    EXPECT_TRUE(ManagedRowAction::opensItself(base));

    struct Case {
        const char* name;
        std::function<void(AvailableUpdate&)> change;
    };
    const std::vector<Case> cases = {
        {"no hint", [](auto& u) { u.selfUpdatingHint = false; }},
        {"download", [](auto& u) { u.release.downloadURL = pageUrl("a.zip"); }},
        {"notes page", [](auto& u) { u.release.releaseNotesURL = pageUrl("notes"); }},
        {"manual page", [](auto& u) { u.release.manualPage = pageUrl("manual"); }},
        {"refusal", [](auto& u) { u.refusal = RefusedRelease{}; }},
        {"store receipt", [](auto& u) { u.app.hasMASReceipt = true; }},
        {"setapp", [](auto& u) { u.app.isSetappManaged = true; }},
        {"app store", [](auto& u) { u.channel = UpdateChannel::appStore; }},
        {"community", [](auto& u) { u.channel = UpdateChannel::community; }},
        {"autoupdate", [](auto& u) { u.channel = UpdateChannel::microsoftAutoUpdate; }},
        {"release updater", [](auto& u) { u.app.bundleID = kReleaseUpdaterApp; }},
    };
    for (const auto& c : cases) {
        auto update = base;
        c.change(update);
        EXPECT_FALSE(ManagedRowAction::opensItself(update)) << c.name;
    }
}

TEST(ManagedRowActionTest, ForUpdatePrefersAnInstalledReleaseUpdater) {
    auto update = managedOffer(kReleaseUpdaterApp);
    update.selfUpdatingHint = true;
    EXPECT_EQ(ManagedRowAction::forUpdate(update, installedSet({kReleaseUpdaterID})),
              ManagedRowAction::openUpdater(bresinkUpdater()));
    // Not installed: the release updater still keeps the app from opening itself.
    EXPECT_EQ(ManagedRowAction::forUpdate(update, installedSet({})), std::nullopt);
    EXPECT_EQ(ManagedRowAction::releaseUpdaterLine(update, installedSet({})),
              "Updates through Bresink Software Updater, which is not on this Mac");
    EXPECT_EQ(ManagedRowAction::releaseUpdaterLine(update, installedSet({kReleaseUpdaterID})),
              "Updates through Bresink Software Updater");
    EXPECT_EQ(ManagedRowAction::releaseUpdaterLine(update),
              "Updates through Bresink Software Updater");
    EXPECT_EQ(ManagedRowAction::releaseUpdaterHelp(bresinkUpdater()),
              "Opens Bresink Software Updater, which installs this developer's updates");

    auto selfish = managedOffer("com.example.selfish");
    selfish.selfUpdatingHint = true;
    EXPECT_EQ(ManagedRowAction::forUpdate(selfish, installedSet({})), ManagedRowAction::openApp());
    EXPECT_EQ(ManagedRowAction::releaseUpdaterLine(selfish, installedSet({})), std::nullopt);
    auto downloadable = managedOffer(kReleaseUpdaterApp, UpdateChannel::sparkle, true);
    EXPECT_EQ(ManagedRowAction::forUpdate(downloadable, installedSet({kReleaseUpdaterID})),
              std::nullopt);
}

ScanResult::StoredStatus managedRow(const std::string& bundleID, ManagedSource source) {
    ScanResult::StoredStatus row;
    row.app = managedOffer(bundleID).app;
    row.kind = Kind::managed;
    row.managedBy = std::move(source);
    return row;
}

TEST(ManagedRowActionTest, ForStatusFollowsWhoManagesTheRow) {
    const auto noFiles = [](const Url&) { return false; };
    const auto allFiles = [](const Url&) { return true; };
    const auto none = installedSet({});

    // The catalogue's own updater of an answered application: open the application.
    const auto topaz = *ManagedUpdaterCatalog::updater(kAnsweredApp);
    const auto answered = managedRow(kAnsweredApp, ManagedSource::vendor(topaz));
    EXPECT_TRUE(ManagedRowAction::isCataloguesUpdater(answered));
    EXPECT_TRUE(ManagedRowAction::opensApp(answered));
    EXPECT_EQ(ManagedRowAction::forStatus(answered, none, noFiles), ManagedRowAction::openApp());

    ManagedUpdater withPath{"Vendor Center", "com.vendor.center", pageUrl("vendor"),
                            Url::fileUrl("/Applications/Vendor Center.app")};
    const auto pathRow = managedRow("com.example.tool", ManagedSource::vendor(withPath));
    EXPECT_FALSE(ManagedRowAction::isCataloguesUpdater(pathRow));
    EXPECT_EQ(ManagedRowAction::forStatus(pathRow, none, allFiles),
              ManagedRowAction::openUpdater(withPath));
    // The file decides alone when there is a path, even with the identifier installed.
    EXPECT_EQ(ManagedRowAction::forStatus(pathRow, installedSet({"com.vendor.center"}), noFiles),
              ManagedRowAction::openPage(pageUrl("vendor")));
    auto noUrl = withPath;
    noUrl.url.reset();
    EXPECT_EQ(ManagedRowAction::forStatus(
                  managedRow("com.example.tool", ManagedSource::vendor(noUrl)), none, noFiles),
              ManagedRowAction::nothing());
    auto byID = withPath;
    byID.appPath.reset();
    EXPECT_EQ(
        ManagedRowAction::forStatus(managedRow("com.example.tool", ManagedSource::vendor(byID)),
                                    installedSet({"com.vendor.center"}), noFiles),
        ManagedRowAction::openUpdater(byID));

    const auto setappRow = managedRow("com.example.tool", ManagedSource::setapp());
    EXPECT_EQ(
        ManagedRowAction::forStatus(setappRow, installedSet({"com.setapp.DesktopClient"}), noFiles),
        ManagedRowAction::openUpdater(ManagedUpdaterCatalog::setapp()));
    EXPECT_EQ(ManagedRowAction::forStatus(setappRow, none, noFiles), ManagedRowAction::nothing());

    for (const auto& source :
         {ManagedSource::appStore(), ManagedSource::mdm(), ManagedSource::companyInternal(),
          ManagedSource::developmentBuild(), ManagedSource::discontinued(pageUrl("gone"))}) {
        EXPECT_EQ(ManagedRowAction::forStatus(managedRow("com.example.tool", source),
                                              installedSet({"com.setapp.DesktopClient"}), allFiles),
                  std::nullopt);
    }
    auto unmanaged = managedRow("com.example.tool", ManagedSource::mdm());
    unmanaged.managedBy.reset();
    EXPECT_EQ(ManagedRowAction::forStatus(unmanaged, none, allFiles), std::nullopt);
}

SourceReport homebrewSays(SourceReport::Outcome outcome) {
    SourceReport report;
    report.channel = UpdateChannel::homebrew;
    report.outcome = std::move(outcome);
    report.homePage = pageUrl("topaz");
    return report;
}

TEST(ManagedNewestVersionRowsTest, OnlyTheFirstHomebrewReportOfACataloguedRowCounts) {
    const auto topaz = *ManagedUpdaterCatalog::updater(kAnsweredApp);
    auto row = managedRow(kAnsweredApp, ManagedSource::vendor(topaz));
    SourceReport other;
    other.channel = UpdateChannel::sparkle;
    other.outcome = SourceReport::Outcome::Version{"9.0"};
    row.sourceReports =
        std::vector<SourceReport>{other, homebrewSays(SourceReport::Outcome::Version{"3.1"}),
                                  homebrewSays(SourceReport::Outcome::Version{"4.0"})};

    EXPECT_EQ(ManagedNewestVersion::report(row), row.sourceReports->at(1));
    EXPECT_EQ(ManagedNewestVersion::newer(row), (ManagedNewestVersion::Newer{"3.1", topaz}));
    EXPECT_EQ(ManagedNewestVersion::rowLine(row), "Managed by Topaz Labs \u00b7 3.1 available");
    EXPECT_EQ(ManagedNewestVersion::explainer(row),
              "Topaz Labs updates " + row.app.displayName() +
                  ". Homebrew's catalogue lists 3.1, newer than the copy on this Mac. Quellmark "
                  "shows it for information only: it does not install it, and it leaves it out "
                  "of Updates, Update All and every count.");

    struct Case {
        const char* name;
        std::function<void(ScanResult::StoredStatus&)> change;
    };
    const std::vector<Case> noNewer = {
        {"equal version", [](auto& r) { r.app.shortVersion = "3.1"; }},
        {"unreadable installed", [](auto& r) { r.app.shortVersion = "unknown"; }},
        {"failed first report",
         [](auto& r) { (*r.sourceReports)[1].outcome = SourceReport::Outcome::Failed{"x"}; }},
        {"carries an update", [](auto& r) { r.update = managedOffer(kAnsweredApp); }},
        {"no reports", [](auto& r) { r.sourceReports.reset(); }},
        {"another updater",
         [](auto& r) {
             r.managedBy = ManagedSource::vendor(ManagedUpdater{"Other", {}, {}, {}});
         }},
    };
    for (const auto& c : noNewer) {
        auto changed = row;
        c.change(changed);
        EXPECT_EQ(ManagedNewestVersion::newer(changed), std::nullopt) << c.name;
        EXPECT_EQ(ManagedNewestVersion::rowLine(changed), std::nullopt) << c.name;
        EXPECT_EQ(ManagedNewestVersion::explainer(changed), std::nullopt) << c.name;
    }
}

TEST(ManagedNewestVersionRowsTest, AnOwnUpdatersUpdateRowKeepsItsReport) {
    const auto topaz = *ManagedUpdaterCatalog::updater(kAnsweredApp);
    const std::vector<SourceReport> reports = {homebrewSays(SourceReport::Outcome::Version{"3.1"})};
    const auto app = managedOffer(kAnsweredApp).app;
    const auto update = ManagedNewestVersion::ownUpdatersUpdate(app, topaz, reports);
    ASSERT_TRUE(update);
    EXPECT_TRUE(ManagedNewestVersion::isOwnUpdatersUpdate(*update));

    ScanResult::StoredStatus row;
    row.app = app;
    row.kind = Kind::updateAvailable;
    row.update = *update;
    row.sourceReports = reports;
    EXPECT_EQ(ManagedNewestVersion::report(row), reports.front());
    EXPECT_EQ(ManagedNewestVersion::newer(row), std::nullopt);  // not a managed row

    auto elsewhere = *update;
    elsewhere.release.downloadURL = pageUrl("topaz.dmg");
    EXPECT_FALSE(ManagedNewestVersion::isOwnUpdatersUpdate(elsewhere));
    auto plain = managedOffer("com.example.plain", UpdateChannel::managedElsewhere);
    EXPECT_FALSE(ManagedNewestVersion::isOwnUpdatersUpdate(plain));
}

TEST(ManagedNewestVersionRowsTest, OwnUpdatersUpdateReadsOnlyTheFirstHomebrewReport) {
    const auto topaz = *ManagedUpdaterCatalog::updater(kAnsweredApp);
    const auto app = managedOffer(kAnsweredApp, UpdateChannel::sparkle, false, "3.1").app;
    auto first = homebrewSays(SourceReport::Outcome::Version{"3.2"});
    first.latestReleaseDate = Date{std::chrono::seconds{1700000000}};
    const auto update = ManagedNewestVersion::ownUpdatersUpdate(
        app, topaz, {first, homebrewSays(SourceReport::Outcome::Version{"9.0"})});
    ASSERT_TRUE(update);
    EXPECT_EQ(update->channel, UpdateChannel::managedElsewhere);
    EXPECT_TRUE(update->selfUpdatingHint);
    EXPECT_EQ(update->release.latestVersion, "3.2");
    EXPECT_TRUE(update->release.isSelfUpdating);
    EXPECT_EQ(update->release.homePage, pageUrl("topaz"));
    EXPECT_EQ(update->release.sourceLatestReleaseDate, first.latestReleaseDate);
    EXPECT_FALSE(update->release.downloadURL);

    // An equal first report hides a newer second one; another updater gets nothing.
    EXPECT_EQ(ManagedNewestVersion::ownUpdatersUpdate(
                  app, topaz,
                  {homebrewSays(SourceReport::Outcome::Version{"3.1"}),
                   homebrewSays(SourceReport::Outcome::Version{"9.0"})}),
              std::nullopt);
    EXPECT_EQ(
        ManagedNewestVersion::ownUpdatersUpdate(app, ManagedUpdater{"Other", {}, {}, {}}, {first}),
        std::nullopt);
}

}  // namespace
}  // namespace quellmark::testing
