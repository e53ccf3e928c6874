#include "QuellmarkCore/sidebar/PageRouting.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "QuellmarkCore/viewmodels/StoreHeldBack.hpp"

namespace quellmark {
namespace {

using RoutePage = LibrarySection::Page;

ScanResult::StoredStatus routeRow(const std::string& id) {
    ScanResult::StoredStatus row;
    row.app.id = id;
    row.app.bundleID = id;
    row.app.name = id;
    return row;
}

std::vector<std::string> routeIDs(const shell_lists::Rows& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

// Every list carries rows named after it, so a page fed the wrong list shows.
struct RouteFixture {
    std::map<std::string, int> reads;
    PageData data;

    RouteFixture() {
        const auto list = [this](std::string name, std::vector<std::string> ids) {
            return [this, name, ids] {
                ++reads[name];
                shell_lists::Rows rows;
                for (const auto& id : ids) {
                    rows.push_back(routeRow(id));
                }
                return rows;
            };
        };
        data.allStatuses = list("all", {"all.one", "held.mac", "all.two"});
        data.majorVersionRows = list("major", {"major.one", "major.two"});
        data.heldBackForAppleSilicon = [this] {
            ++reads["heldBack"];
            AvailableUpdate update;
            update.app.id = "held.mac";
            return std::vector<AvailableUpdate>{update};
        };
        data.allAppsSections = [this] {
            ++reads["sections"];
            return shell_lists::Sections{{"Up to Date", {routeRow("app.one")}, std::nullopt},
                                         {"Failed", {routeRow("app.two")}, std::nullopt}};
        };
        data.appLastUpdated = [this] {
            ++reads["dates"];
            return LastUpdatedDates{};
        };
        data.ignored = list("ignored", {"ignored.one", "ignored.two"});
        data.uncovered = list("uncovered", {"uncovered.one", "uncovered.two"});
        data.requestedCoverage = [this] {
            ++reads["requested"];
            return std::set<std::string, std::less<>>{};
        };
        data.testFlight = list("testFlight", {"flight.one"});
        data.sourceStatuses = [this](UpdateChannel channel) {
            ++reads["source"];
            return shell_lists::Rows{routeRow("source." + std::string(rawValue(channel)))};
        };
    }
};

TEST(PageRouting, EverySectionHasItsPage) {
    const std::map<RoutePage, PageKind> expected = {
        {RoutePage::updates, PageKind::digest},
        {RoutePage::majorVersions, PageKind::appTable},
        {RoutePage::needsAppleSilicon, PageKind::appTable},
        {RoutePage::allApps, PageKind::appTable},
        {RoutePage::history, PageKind::history},
        {RoutePage::ignored, PageKind::appTable},
        {RoutePage::uncovered, PageKind::appTable},
        {RoutePage::homebrew, PageKind::homebrewLibrary},
        {RoutePage::steam, PageKind::steamLibrary},
        {RoutePage::docker, PageKind::dockerLibrary},
        {RoutePage::fileChanges, PageKind::fileChanges},
        {RoutePage::audioPlugins, PageKind::audioPluginLibrary},
        {RoutePage::aiPlugins, PageKind::aiPluginLibrary},
        {RoutePage::screenSavers, PageKind::screenSaverLibrary},
        {RoutePage::preferencePanes, PageKind::preferencePaneLibrary},
        {RoutePage::phoneApps, PageKind::phoneAppLibrary},
        {RoutePage::testFlight, PageKind::appTable},
        {RoutePage::system, PageKind::systemUpdates},
        {RoutePage::security, PageKind::securityPage},
        {RoutePage::popular, PageKind::popular},
        {RoutePage::connections, PageKind::connections},
    };
    ASSERT_EQ(expected.size(), kPlainLibraryPages.size());
    for (const RoutePage page : kPlainLibraryPages) {
        RouteFixture fixture;
        const PageRoute route = page_routing::route(page, fixture.data);
        EXPECT_EQ(route.kind, expected.at(page)) << LibrarySection(page).key();
        EXPECT_EQ(route.table.has_value(), route.kind == PageKind::appTable)
            << LibrarySection(page).key();
        // Only the digest and the uncovered page get the coverage request.
        EXPECT_EQ(route.requestsAllCoverage,
                  page == RoutePage::updates || page == RoutePage::uncovered)
            << LibrarySection(page).key();
        if (route.kind != PageKind::appTable) {
            // A page that is not a table reads none of the shell's lists.
            EXPECT_TRUE(fixture.reads.empty()) << LibrarySection(page).key();
        }
    }
    RouteFixture fixture;
    const auto source = page_routing::route(LibrarySection::source(UpdateChannel::github),
                                            fixture.data);
    EXPECT_EQ(source.kind, PageKind::appTable);
}

TEST(PageRouting, TablePagesTakeTheirOwnListsTitlesAndTexts) {
    RouteFixture fixture;
    const auto tableOf = [&fixture](const LibrarySection& section) {
        return *page_routing::route(section, fixture.data).table;
    };

    const auto major = tableOf(RoutePage::majorVersions);
    EXPECT_EQ(major.title, "Major Versions");
    EXPECT_EQ(routeIDs(major.statuses), (std::vector<std::string>{"major.one", "major.two"}));
    EXPECT_EQ(major.emptyMessage, "No update here changes the first number of its version.");
    EXPECT_TRUE(major.onMajorVersions);

    const auto held = tableOf(RoutePage::needsAppleSilicon);
    EXPECT_EQ(held.title, "Needs Apple silicon");
    EXPECT_EQ(routeIDs(held.statuses), (std::vector<std::string>{"held.mac"}));
    EXPECT_EQ(held.emptyMessage, "No newer version found needs an Apple silicon Mac.");
    EXPECT_FALSE(held.onMajorVersions);

    const auto ignored = tableOf(RoutePage::ignored);
    EXPECT_EQ(ignored.title, "Ignored");
    EXPECT_EQ(routeIDs(ignored.statuses), (std::vector<std::string>{"ignored.one", "ignored.two"}));
    EXPECT_EQ(ignored.emptyMessage,
              "Nothing ignored. Right click any app to keep it off the list.");

    const auto flight = tableOf(RoutePage::testFlight);
    EXPECT_EQ(flight.title, "TestFlight");
    EXPECT_EQ(routeIDs(flight.statuses), (std::vector<std::string>{"flight.one"}));
    EXPECT_EQ(flight.emptyMessage, TestFlightList::emptyMessage());
    EXPECT_EQ(flight.explainer, TestFlightList::explainer());
    EXPECT_TRUE(flight.opensTestFlight);

    // The uncovered page and the uncovered source are different pages.
    const auto uncoveredRoute = page_routing::route(RoutePage::uncovered, fixture.data);
    const auto uncoveredSource =
        page_routing::route(LibrarySection::source(UpdateChannel::uncovered), fixture.data);
    EXPECT_TRUE(uncoveredRoute.requestsAllCoverage);
    EXPECT_FALSE(uncoveredSource.requestsAllCoverage);
    EXPECT_EQ(uncoveredRoute.table->explainer, explainer(UpdateChannel::uncovered));
    EXPECT_EQ(uncoveredSource.table->explainer, sourcePageExplainer(UpdateChannel::uncovered));
    EXPECT_EQ(routeIDs(uncoveredRoute.table->statuses),
              (std::vector<std::string>{"uncovered.one", "uncovered.two"}));
    EXPECT_FALSE(uncoveredRoute.table->sections);
    EXPECT_EQ(routeIDs(uncoveredSource.table->statuses),
              (std::vector<std::string>{"source.uncovered"}));

    const auto github = tableOf(LibrarySection::source(UpdateChannel::github));
    EXPECT_EQ(github.title, displayName(UpdateChannel::github));
    EXPECT_EQ(github.channel, UpdateChannel::github);
    EXPECT_EQ(github.explainer, sourcePageExplainer(UpdateChannel::github));
    EXPECT_FALSE(github.emptyMessage);
}

TEST(PageRouting, UncoveredPageSplitsOnceSomethingWasRequested) {
    RouteFixture fixture;
    fixture.data.requestedCoverage = [] {
        return std::set<std::string, std::less<>>{"uncovered.two"};
    };
    const auto table = *page_routing::route(RoutePage::uncovered, fixture.data).table;
    EXPECT_TRUE(table.statuses.empty());
    ASSERT_TRUE(table.sections);
    ASSERT_EQ(table.sections->size(), 2U);
    EXPECT_EQ(routeIDs(table.sections->back().rows), (std::vector<std::string>{"uncovered.two"}));
}

TEST(PageRouting, AllAppsPassesFilterNarrowingAndDatesByOrder) {
    RouteFixture fixture;
    fixture.data.sourceFilter = UpdateChannel::sparkle;
    fixture.data.allAppsShow = AppListShow::only(AppListStatus::checkFailed);
    const auto byName = *page_routing::route(RoutePage::allApps, fixture.data).table;
    EXPECT_EQ(byName.title, "All Apps");
    EXPECT_EQ(byName.filter, UpdateChannel::sparkle);
    EXPECT_EQ(byName.narrowedTo, AppListShow::only(AppListStatus::checkFailed));
    ASSERT_TRUE(byName.sections);
    EXPECT_EQ(byName.sections->size(), 2U);
    EXPECT_FALSE(byName.lastUpdated);
    EXPECT_EQ(fixture.reads["dates"], 0);

    fixture.data.allAppsOrder = AppListOrder::lastUpdated;
    const auto byDate = *page_routing::route(RoutePage::allApps, fixture.data).table;
    EXPECT_TRUE(byDate.lastUpdated);
    EXPECT_EQ(fixture.reads["dates"], 1);
}

TEST(PageRouting, TheSearchNarrowsEveryTablePageAlike) {
    RouteFixture fixture;
    fixture.data.search = "  TWO ";
    const struct {
        LibrarySection section;
        std::vector<std::string> kept;
    } cases[] = {
        {RoutePage::majorVersions, {"major.two"}},
        {RoutePage::ignored, {"ignored.two"}},
        {RoutePage::uncovered, {"uncovered.two"}},
        {RoutePage::testFlight, {}},
        {RoutePage::needsAppleSilicon, {}},
        {LibrarySection::source(UpdateChannel::sparkle), {}},
    };
    for (const auto& c : cases) {
        const auto table = *page_routing::route(c.section, fixture.data).table;
        EXPECT_EQ(routeIDs(table.statuses), c.kept) << c.section.key();
    }
}

TEST(PageRoutingFirstRow, FollowsWhatEachPageDrawsFirst) {
    RouteFixture fixture;
    const auto firstOf = [&fixture](const LibrarySection& section) {
        return page_routing::firstVisibleAppID(section, fixture.data);
    };
    EXPECT_EQ(firstOf(RoutePage::majorVersions), "major.one");
    EXPECT_EQ(firstOf(RoutePage::needsAppleSilicon), "held.mac");
    EXPECT_EQ(firstOf(RoutePage::testFlight), "flight.one");
    EXPECT_EQ(firstOf(LibrarySection::source(UpdateChannel::github)), "source.github");
    for (const RoutePage page : {RoutePage::history, RoutePage::homebrew, RoutePage::steam,
                                 RoutePage::phoneApps, RoutePage::system, RoutePage::popular,
                                 RoutePage::connections, RoutePage::security}) {
        EXPECT_FALSE(firstOf(page)) << LibrarySection(page).key();
    }
    EXPECT_FALSE(firstOf(RoutePage::updates));  // no drawing given
    fixture.data.firstUpdateID = [] { return std::optional<std::string>("digest.first"); };
    EXPECT_EQ(firstOf(RoutePage::updates), "digest.first");

    // The uncovered page's first row is the flat list's, even when it splits by request.
    fixture.data.requestedCoverage = [] {
        return std::set<std::string, std::less<>>{"uncovered.two"};
    };
    EXPECT_EQ(firstOf(RoutePage::uncovered), "uncovered.one");
    fixture.data.search = "two";
    EXPECT_EQ(firstOf(RoutePage::uncovered), "uncovered.two");
    fixture.data.search.clear();

    // All Apps walks its sections for the first row of the source filter.
    EXPECT_EQ(firstOf(RoutePage::allApps), "app.one");
    fixture.data.allAppsSections = [] {
        auto sparkle = routeRow("app.sparkle");
        sparkle.kind = ScanResult::StoredStatus::Kind::upToDate;
        sparkle.resolvedBy = UpdateChannel::sparkle;
        return shell_lists::Sections{{"Up to Date", {routeRow("app.one")}, std::nullopt},
                                     {"Sparkle", {sparkle}, std::nullopt}};
    };
    fixture.data.sourceFilter = UpdateChannel::sparkle;
    EXPECT_EQ(firstOf(RoutePage::allApps), "app.sparkle");
    fixture.data.sourceFilter = UpdateChannel::docker;
    EXPECT_FALSE(firstOf(RoutePage::allApps));
}

DigestItem routeItem(const std::string& id) {
    AvailableUpdate update;
    update.app.id = id;
    update.app.bundleID = id;
    update.app.name = id;
    update.channel = UpdateChannel::sparkle;
    return DigestItem(update, UpdateAttention::straightforward);
}

TEST(PageRoutingFirstRow, TheUpdatesPageDrawsSecurityFirstThenItsLayout) {
    auto zeta = routeItem("zeta");
    zeta.attention = UpdateAttention::needsPassword;
    const Digest digest({zeta}, {routeItem("alpha"), routeItem("beta")}, 0, 0, 0, 0, {}, {});
    const FirstSeenOffers firstSeen;
    page_routing::UpdatesDrawing drawing;
    // One list in name order, unless installs go without asking: attention first then.
    EXPECT_EQ(page_routing::firstDrawnUpdateID(digest, drawing, firstSeen), "alpha");
    drawing.installsWithoutAsking = true;
    EXPECT_EQ(page_routing::firstDrawnUpdateID(digest, drawing, firstSeen), "zeta");
    drawing.isSecurityUpdate = [](const AvailableUpdate& update) {
        return update.app.id == "beta";
    };
    EXPECT_EQ(page_routing::firstDrawnUpdateID(digest, drawing, firstSeen), "beta");
    drawing.search = " ALP\n";
    EXPECT_EQ(page_routing::firstDrawnUpdateID(digest, drawing, firstSeen), "alpha");
    drawing.search = "nothing";
    EXPECT_FALSE(page_routing::firstDrawnUpdateID(digest, drawing, firstSeen));
    EXPECT_FALSE(page_routing::firstDrawnUpdateID(Digest(), {}, firstSeen));
}

}  // namespace
}  // namespace quellmark
