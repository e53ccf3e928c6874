#include "QuellmarkCore/viewmodels/AppListModel.hpp"

#include "QuellmarkCore/models/AdobeElements.hpp"
#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

#include <gtest/gtest.h>

#include "DigestFixtures.hpp"

namespace quellmark {
namespace {

using testing::digestApp;
using testing::digestOffer;
using testing::offerRow;
using testing::plainRow;
using Kind = ScanResult::StoredStatus::Kind;
using Row = AppListModel::Row;
using RestingLine = AppListModel::RestingLine;

const Date listNow = dates::fromSecondsSinceReferenceDate(800'000'000);

TEST(AppListModel, SelfUpdatingRowSentencePutsTheInstalledVersionFirst) {
    EXPECT_EQ(AppListModel::selfUpdatingRowSentence("2024.1", " 5.2 "),
              "5.2 \u00B7 Updates itself, latest 2024.1, numbered differently");
    EXPECT_EQ(AppListModel::selfUpdatingRowSentence("{1}", ""),
              "Updates itself, latest {1}, numbered differently");
}

// --- Rows of every kind, for the lines and the list ---

Row listRow(const std::string& id, Kind kind, std::string installed = "1.0",
            std::string name = {}) {
    Row row = plainRow(id, kind);
    row.app = digestApp(id, std::move(name), std::move(installed));
    return row;
}

Row managedListRow(std::optional<ManagedSource> manager, const std::string& id = "com.example.m") {
    Row row = listRow(id, Kind::managed);
    row.managedBy = std::move(manager);
    return row;
}

Row failedRow(std::vector<std::string> failed, std::optional<std::string> error = {},
              std::optional<std::vector<SourceReport>> reports = {}) {
    Row row = listRow("com.example.failed", Kind::checkFailed);
    row.failedSources = std::move(failed);
    row.errorDescription = std::move(error);
    row.sourceReports = std::move(reports);
    return row;
}

SourceReport listReport(UpdateChannel channel, SourceReport::Outcome outcome) {
    SourceReport report;
    report.channel = channel;
    report.outcome = std::move(outcome);
    return report;
}

Row selfUpdatingListRow(std::optional<std::string> latest, std::string installed = "1.0",
                        std::optional<std::vector<SourceReport>> reports = {}) {
    Row row = listRow("com.example.self", Kind::selfUpdating, std::move(installed));
    row.latestSelfUpdating = std::move(latest);
    row.sourceReports = std::move(reports);
    return row;
}

Row announcingRow() {
    Row row = listRow("com.example.tool", Kind::upToDate, "5.1", "Tool");
    SourceReport report = listReport(UpdateChannel::sparkle, SourceReport::Outcome::Version{"5.1"});
    report.announcedUpgrade = AnnouncedUpgrade{"6.0", std::nullopt, std::nullopt};
    row.sourceReports = std::vector<SourceReport>{report};
    return row;
}

TEST(AppListModel, FailureSubtitleNamesTheFailedSources) {
    const std::string sparkle = displayName(UpdateChannel::sparkle);
    const std::string github = displayName(UpdateChannel::github);
    const std::vector<SourceReport> githubFailed = {
        listReport(UpdateChannel::sparkle, SourceReport::Outcome::Failed{"not this one"}),
        listReport(UpdateChannel::github, SourceReport::Outcome::Failed{"rate limited"}),
        listReport(UpdateChannel::github, SourceReport::Outcome::Failed{"second"}),
    };
    const struct {
        Row row;
        std::optional<std::string> subtitle;
    } cases[] = {
        {failedRow({"sparkle", "github"}), "Could not check: " + sparkle + ", " + github},
        {failedRow({"github", "mystery", "github"}), "Could not check: " + github + ", mystery"},
        {failedRow({"github"}, "ignored", githubFailed), "Could not check " + github + ": rate limited"},
        // One source without a failed report of its own falls back to the joined form.
        {failedRow({"github"}, {}, std::vector<SourceReport>{githubFailed[0]}),
         "Could not check: " + github},
        {failedRow({"github"}), "Could not check: " + github},
        {failedRow({}, "The server said no"), "The server said no"},
        {failedRow({}), std::nullopt},
        // Only a failed check has a subtitle.
        {[] {
             Row row = listRow("a", Kind::upToDate);
             row.failedSources = {"github"};
             return row;
         }(),
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppListModel::failureSubtitle(c.row), c.subtitle);
    }
}

TEST(AppListModel, RestingLineTakesTheFirstRuleThatApplies) {
    const auto plain = [](std::string text) { return RestingLine{std::move(text), false, {}}; };
    const auto warning = [](std::string text) { return RestingLine{std::move(text), true, {}}; };
    const std::string sparkle = displayName(UpdateChannel::sparkle);

    auto heldBack = managedListRow(ManagedSource::appStore());
    SourceReport withheld = listReport(UpdateChannel::appStore,
                                       SourceReport::Outcome::Withheld{"5.2", "needs macOS"});
    withheld.requiresMacOS = "15.0";
    heldBack.sourceReports = std::vector<SourceReport>{withheld};

    const std::string elementsID = "com.adobe.PhotoshopElements";
    auto elements = managedListRow(ManagedSource::vendor(*AdobeElements::updater(elementsID)),
                                   elementsID);
    ASSERT_TRUE(AdobeElements::explainer(elementsID, elements.app.displayName(),
                                         AdobeElements::updater(elementsID)));

    // An application its own catalogued updater manages, for which Homebrew lists a newer build.
    const std::string topazID = "com.topazlabs.gigapixel";
    const auto topaz = *ManagedUpdaterCatalog::updater(topazID);
    auto newerInHomebrew = managedListRow(ManagedSource::vendor(topaz), topazID);
    newerInHomebrew.sourceReports = std::vector<SourceReport>{
        listReport(UpdateChannel::homebrew, SourceReport::Outcome::Version{"3.1"})};

    auto homebrewHas = listRow("com.example.brew", Kind::uncovered);
    homebrewHas.sourceReports = std::vector<SourceReport>{
        listReport(UpdateChannel::homebrew, SourceReport::Outcome::TurnedOff{"3.1"})};

    auto unidentified = listRow("quellmark.unidentified.Tool", Kind::uncovered);
    unidentified.app.hasNoSigningIdentity = true;
    auto unsigned_ = listRow("com.example.unsigned", Kind::uncovered);
    unsigned_.app.hasNoSigningIdentity = true;

    const auto announcing = announcingRow();
    const std::string crowdUpToDate = "1.0 \u00B7 Updates itself, up to date";

    const struct {
        const char* rule;
        Row row;
        std::optional<std::string> hold;
        std::optional<std::string> request;
        bool onMajorVersions;
        std::optional<RestingLine> line;
    } cases[] = {
        {"1", failedRow({"sparkle"}), {}, {}, false, warning("1.0 \u00B7 Could not check: " + sparkle)},
        {"1 over hold", failedRow({"sparkle"}), "Pinned to 1.x", {}, false,
         warning("1.0 \u00B7 Could not check: " + sparkle)},
        {"2", offerRow(digestOffer("com.example.held")), "Pinned to 1.x", {}, false,
         plain("1.0 \u00B7 Pinned to 1.x")},
        {"2 over kind", listRow("a", Kind::upToDate), "Held for a week", {}, false,
         plain("1.0 \u00B7 Held for a week")},
        {"3", announcing, {}, {}, true,
         plain("5.1 \u00B7 " + *AnnouncedUpgrade::pageLine(announcing.announcementRow()))},
        {"4", announcing, {}, {}, false,
         plain("5.1 \u00B7 " + *AnnouncedUpgrade::rowLine(announcing.announcementRow()))},
        {"5", listRow("a", Kind::upToDate, "0.0"), {}, {}, false,
         plain("0.0 \u00B7 Not a version, so no release is offered")},
        {"6", listRow("a", Kind::upToDate), {}, {}, true, plain("1.0 \u00B7 Up to date")},
        {"6 no version", listRow("a", Kind::upToDate, "  "), {}, {}, false, plain("Up to date")},
        {"7", offerRow(digestOffer("com.example.offer")), {}, {}, false, std::nullopt},
        {"8", managedListRow(ManagedSource::discontinued()), {}, {}, false,
         plain("1.0 \u00B7 No longer updated by its developer")},
        {"9", managedListRow(ManagedSource::companyInternal()), {}, {}, false,
         plain("1.0 \u00B7 Marked as internal by its developer")},
        {"10", managedListRow(ManagedSource::developmentBuild()), {}, {}, false,
         plain("1.0 \u00B7 Your own development build")},
        {"11", heldBack, {}, {}, false,
         plain("1.0 \u00B7 Managed by the App Store \u00B7 5.2 needs macOS 15.0")},
        {"12", newerInHomebrew, {}, {}, false,
         plain("1.0 \u00B7 Managed by " + topaz.name + " \u00B7 3.1 available")},
        {"13 vendor", managedListRow(ManagedSource::vendor({"Creative Cloud", {}, {}, {}})), {}, {},
         false, plain("1.0 \u00B7 Managed by Creative Cloud")},
        {"13 no manager", managedListRow(std::nullopt), {}, {}, false,
         plain("1.0 \u00B7 Managed by the App Store")},
        {"13 Setapp", managedListRow(ManagedSource::setapp()), {}, {}, false,
         plain("1.0 \u00B7 Managed by Setapp")},
        {"13 help", elements, {}, {}, false,
         RestingLine{"1.0 \u00B7 Managed by " + AdobeElements::updater(elementsID)->name, false,
                     AdobeElements::explainer(elementsID, elements.app.displayName(),
                                              AdobeElements::updater(elementsID))}},
        {"14", selfUpdatingListRow("2024.1", "5.2"), {}, {}, false,
         plain("5.2 \u00B7 Updates itself, latest 2024.1, numbered differently")},
        {"15", selfUpdatingListRow("1.0"), {}, {}, false, plain(crowdUpToDate)},
        {"16", selfUpdatingListRow("1.2"), {}, {}, false,
         plain("1.0 \u00B7 Updates itself, latest 1.2")},
        {"17 current", selfUpdatingListRow({}, "1.0",
                                           std::vector<SourceReport>{listReport(
                                               UpdateChannel::community,
                                               SourceReport::Outcome::Version{"1.0"})}),
         {}, {}, false, plain(crowdUpToDate)},
        {"17 behind", selfUpdatingListRow({}, "1.0",
                                          std::vector<SourceReport>{listReport(
                                              UpdateChannel::community,
                                              SourceReport::Outcome::Version{"1.3"})}),
         {}, {}, false, plain("1.0 \u00B7 Updates itself; other Macs report 1.3")},
        {"18", selfUpdatingListRow({}), {}, {}, false, plain("1.0 \u00B7 Updates itself")},
        // A placeholder version names no release for the crowd to compare with.
        {"18 placeholder", selfUpdatingListRow({}, "0",
                                               std::vector<SourceReport>{listReport(
                                                   UpdateChannel::community,
                                                   SourceReport::Outcome::Version{"1.0"})}),
         {}, {}, false, plain("0 \u00B7 Updates itself")},
        {"18 failed crowd", selfUpdatingListRow({}, "1.0",
                                                std::vector<SourceReport>{listReport(
                                                    UpdateChannel::community,
                                                    SourceReport::Outcome::Failed{"offline"})}),
         {}, {}, false, plain("1.0 \u00B7 Updates itself")},
        {"19 via 1", failedRow({}, "Timed out"), {}, {}, false, warning("1.0 \u00B7 Timed out")},
        {"19", failedRow({}), {}, {}, false, warning("1.0 \u00B7 The last update check failed")},
        {"2 over 20", homebrewHas, "Pinned", {}, false, plain("1.0 \u00B7 Pinned")},
        {"20", homebrewHas, {}, "Requested", false,
         RestingLine{"1.0 \u00B7 Homebrew has this app, turned off in Settings", false,
                     "Homebrew has this app, and Settings has Homebrew turned off for apps it "
                     "didn't install, so Quellmark does not use it. No other source Quellmark "
                     "checks has the app. Use Homebrew for apps it didn't install is in "
                     "Settings, under Updates, behind Advanced."}},
        {"21", unidentified, {}, "Requested on Monday", false,
         plain("1.0 \u00B7 No bundle ID in this copy")},
        {"22", unsigned_, {}, "Requested on Monday", false,
         plain("1.0 \u00B7 Requested on Monday")},
        {"23", unsigned_, {}, {}, false,
         plain("1.0 \u00B7 Not signed by a developer. Request coverage from this row's menu")},
        {"22", listRow("a", Kind::uncovered), {}, "Requested on Monday", false,
         plain("1.0 \u00B7 Requested on Monday")},
        {"24", listRow("a", Kind::uncovered), {}, {}, false, plain("1.0 \u00B7 No source yet")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppListModel::restingLine(c.row, c.hold, c.request, c.onMajorVersions), c.line)
            << "rule " << c.rule;
    }
}

// --- The list ---

UpdatePreferences listPreferences() {
    return UpdatePreferences{};
}

std::vector<std::string> rowIDs(const std::vector<Row>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(row.app.id);
    }
    return ids;
}

std::vector<std::string> sectionTitles(const std::vector<AppListModel::Section>& sections) {
    std::vector<std::string> titles;
    for (const auto& section : sections) {
        titles.push_back(section.title);
    }
    return titles;
}

/// A scan of one application of each kind, in no particular order.
ScanResult listScan() {
    ScanResult scan;
    scan.scannedAt = listNow;
    Row zebra = offerRow(digestOffer("org.zoo.zebra", "2.0", UpdateChannel::github));
    zebra.app.name = zebra.app.finderName.emplace("Zebra");
    zebra.update.edit().app = zebra.app;
    Row alpha = listRow("com.example.alpha", Kind::upToDate, "1.0", "alpha");
    alpha.resolvedBy = UpdateChannel::sparkle;
    Row self = listRow("com.example.self", Kind::selfUpdating, "1.0", "Mirror");
    self.resolvedBy = UpdateChannel::sparkle;
    Row store = managedListRow(ManagedSource::appStore(), "com.example.store");
    store.app.name = store.app.finderName.emplace("Store App");
    Row failed = failedRow({"github"});
    failed.app.name = failed.app.finderName.emplace("Broken");
    Row uncovered = listRow("com.example.bare", Kind::uncovered, "1.0", "Bare");
    scan.statuses = {zebra, alpha, self, store, failed, uncovered};
    return scan;
}

TEST(AppListModel, ListedShowsUpdatesThatAreNotOfferedAsUpToDate) {
    auto preferences = listPreferences();
    preferences.skip("org.zoo.zebra", "2.0");
    Row zebra = listScan().statuses.front();
    zebra.failedSources = {"sparkle"};
    zebra.resolvedBy = UpdateChannel::github;
    zebra.errorDescription = "old error";
    const Row other = listRow("a", Kind::uncovered);
    const auto listed = AppListModel::listed({zebra, other}, preferences, listNow);
    ASSERT_EQ(listed.size(), 2U);
    Row expected;
    expected.app = zebra.app;
    expected.kind = Kind::upToDate;
    expected.update = zebra.update;
    expected.failedSources = {"sparkle"};
    EXPECT_EQ(listed[0], expected);
    EXPECT_EQ(listed[1], other);
    EXPECT_EQ(AppListModel::listed({zebra, other}, listPreferences(), listNow),
              (std::vector<Row>{zebra, other}));
}

TEST(AppListModel, BuildSearchesByNameAndIdentifierInNameOrder) {
    const auto scan = listScan();
    const auto preferences = listPreferences();
    const auto build = [&](std::string_view search) {
        const auto sections = AppListModel::build(scan, search, preferences, false, false,
                                                  AppListShow::all(), false, listNow);
        const auto rows = AppListModel::flatRows(sections);
        return rows ? rowIDs(*rows) : std::vector<std::string>{};
    };
    const std::vector<std::string> everyRow = {"com.example.alpha", "com.example.bare",
                                               "com.example.failed", "com.example.self",
                                               "com.example.store", "org.zoo.zebra"};
    EXPECT_EQ(build(""), everyRow);
    EXPECT_EQ(build(" \t "), everyRow);
    EXPECT_EQ(build("ALPHA"), (std::vector<std::string>{"com.example.alpha"}));
    EXPECT_EQ(build("  zoo.ze\t"), (std::vector<std::string>{"org.zoo.zebra"}));
    EXPECT_EQ(build("mirror"), (std::vector<std::string>{"com.example.self"}));
    // Only spaces and tabs are trimmed from the All Apps search.
    EXPECT_EQ(build("alpha\n"), std::vector<std::string>{});
    EXPECT_EQ(AppListModel::build(scan, "nothing like it", preferences, false, false,
                                  AppListShow::all(), false, listNow),
              std::vector<AppListModel::Section>{});
    EXPECT_EQ(AppListModel::build(ScanResult{}, "", preferences, false, true, AppListShow::all(),
                                  false, listNow),
              std::vector<AppListModel::Section>{});
}

TEST(AppListModel, BuildGroupsBySourceOverStatusAndFilters) {
    const auto scan = listScan();
    const auto preferences = listPreferences();

    const auto byStatus = AppListModel::build(scan, "", preferences, false, true,
                                              AppListShow::all(), false, listNow);
    EXPECT_EQ(sectionTitles(byStatus),
              (std::vector<std::string>{"Updates Available", "Check Failed", "Not Yet Covered",
                                        "Self Updating", "App Store Managed", "Up to Date"}));
    EXPECT_EQ(byStatus[0].status, AppListStatus::updatesAvailable);
    EXPECT_EQ(byStatus.back().status, AppListStatus::upToDate);
    EXPECT_EQ(AppListModel::flatRows(byStatus), std::nullopt);

    const auto bySource = AppListModel::build(scan, "", preferences, true, true,
                                              AppListShow::all(), false, listNow);
    EXPECT_EQ(sectionTitles(bySource),
              (std::vector<std::string>{"Direct & Sparkle", "GitHub Releases",
                                        "App Store & Setapp", "Uncovered"}));
    const std::vector<std::vector<std::string>> sourceRows = {
        {"com.example.alpha", "com.example.self"},
        {"org.zoo.zebra"},
        {"com.example.store"},
        {"com.example.bare", "com.example.failed"},
    };
    ASSERT_EQ(bySource.size(), sourceRows.size());
    for (std::size_t i = 0; i < bySource.size(); ++i) {
        EXPECT_EQ(rowIDs(bySource[i].rows), sourceRows[i]);
        EXPECT_EQ(bySource[i].status, std::nullopt);
    }

    // Hiding drops the row that updates itself and the offer whose application also does.
    auto hinted = scan;
    hinted.statuses[0].update.edit().selfUpdatingHint = true;
    const auto hidden = AppListModel::flatRows(AppListModel::build(
        hinted, "", preferences, false, false, AppListShow::all(), true, listNow));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(rowIDs(*hidden), (std::vector<std::string>{"com.example.alpha", "com.example.bare",
                                                         "com.example.failed",
                                                         "com.example.store"}));

    // The filter sees the listed rows: a skipped update is up to date.
    auto skipping = preferences;
    skipping.skip("org.zoo.zebra", "2.0");
    const auto upToDate = AppListModel::build(scan, "", skipping, false, true,
                                              AppListShow::only(AppListStatus::upToDate), false,
                                              listNow);
    ASSERT_EQ(upToDate.size(), 1U);
    EXPECT_EQ(rowIDs(upToDate[0].rows),
              (std::vector<std::string>{"com.example.alpha", "org.zoo.zebra"}));
    EXPECT_EQ(AppListModel::build(scan, "", preferences, false, false,
                                  AppListShow::only(AppListStatus::internalApps), false, listNow),
              std::vector<AppListModel::Section>{});
}

TEST(AppListModel, NarrowedAndFlatRows) {
    const auto scan = listScan();
    const auto sections = AppListModel::build(scan, "", listPreferences(), false, true,
                                              AppListShow::all(), false, listNow);
    EXPECT_EQ(AppListModel::narrowed(sections, std::nullopt), sections);
    const auto github = AppListModel::narrowed(sections, UpdateChannel::github);
    ASSERT_EQ(github.size(), 1U);
    EXPECT_EQ(github[0].title, "Updates Available");
    EXPECT_EQ(github[0].status, AppListStatus::updatesAvailable);
    EXPECT_EQ(rowIDs(github[0].rows), (std::vector<std::string>{"org.zoo.zebra"}));
    EXPECT_EQ(AppListModel::narrowed(sections, UpdateChannel::docker),
              std::vector<AppListModel::Section>{});

    const std::vector<Row> rows = {listRow("a", Kind::upToDate)};
    EXPECT_EQ(AppListModel::flatRows({{"", rows, std::nullopt}}), rows);
    EXPECT_EQ(AppListModel::flatRows({{"Sparkle", rows, std::nullopt}}), std::nullopt);
    EXPECT_EQ(AppListModel::flatRows({}), std::nullopt);
    EXPECT_EQ(AppListModel::flatRows({{"", rows, std::nullopt}, {"", rows, std::nullopt}}),
              std::nullopt);
}

TEST(AppListModel, ShortcutUpdateFollowsTheInstallRoute) {
    const auto preferences = listPreferences();
    const AppListModel::StoreInApp yes = [](const AvailableUpdate&) { return true; };
    const AppListModel::StoreInApp no = [](const AvailableUpdate&) { return false; };
    const Row plain = offerRow(digestOffer("com.example.plain"));
    EXPECT_EQ(AppListModel::shortcutUpdate(plain, preferences, no), plain.update.optional());

    // An App Store update follows the store answer alone, whatever `canInstall` says.
    Row store = offerRow(digestOffer("com.example.store", "2.0", UpdateChannel::appStore));
    store.update.edit().release.downloadURL.reset();
    EXPECT_EQ(AppListModel::shortcutUpdate(store, preferences, yes), store.update.optional());
    EXPECT_EQ(AppListModel::shortcutUpdate(store, preferences, no), std::nullopt);
    Row receipt = plain;
    receipt.app.hasMASReceipt = true;
    EXPECT_EQ(AppListModel::shortcutUpdate(receipt, preferences, no), std::nullopt);
    EXPECT_EQ(AppListModel::shortcutUpdate(receipt, preferences, yes), plain.update.optional());

    Row noDownload = plain;
    noDownload.update.edit().release.downloadURL.reset();
    Row setapp = plain;
    setapp.app.isSetappManaged = true;
    Row implausible = offerRow(digestOffer("com.example.jump", "2023.5"));
    Row tagged = plain;
    tagged.app.finderTags = {"Frozen"};
    auto ignoring = preferences;
    ignoring.ignoredBundleIDs.insert("com.example.plain");
    auto tagging = preferences;
    tagging.ignoredFinderTags = {"frozen"};
    EXPECT_EQ(AppListModel::shortcutUpdate(noDownload, preferences, yes), std::nullopt);
    EXPECT_EQ(AppListModel::shortcutUpdate(setapp, preferences, yes), std::nullopt);
    EXPECT_EQ(AppListModel::shortcutUpdate(implausible, preferences, yes), std::nullopt);
    EXPECT_EQ(AppListModel::shortcutUpdate(plain, ignoring, yes), std::nullopt);
    EXPECT_EQ(AppListModel::shortcutUpdate(tagged, tagging, yes), std::nullopt);
    EXPECT_EQ(AppListModel::shortcutUpdate(listRow("a", Kind::upToDate), preferences, yes),
              std::nullopt);
}

TEST(AppListModel, ActionTargetsAndToggles) {
    using V = std::vector<std::string>;
    EXPECT_EQ(AppListModel::actionTargets("b", {"b"}), V{"b"});
    EXPECT_EQ(AppListModel::actionTargets("c", {"a", "b"}), V{"c"});
    EXPECT_EQ(AppListModel::actionTargets("b", {"c", "b", "a"}), (V{"a", "b", "c"}));
    EXPECT_EQ(AppListModel::actionTargets("b", {}), V{"b"});

    EXPECT_STREQ(AppListModel::groupBySourceKey, "groupBySource");
    EXPECT_STREQ(AppListModel::groupByStatusKey, "groupAllAppsByStatus");
    EXPECT_STREQ(AppListModel::hideSelfUpdatingKey, "hideAppsThatUpdateThemselves");
    EXPECT_FALSE(AppListModel::groupBySourceDefault);
    EXPECT_TRUE(AppListModel::groupByStatusDefault);
    EXPECT_FALSE(AppListModel::hideSelfUpdatingDefault);
}

}  // namespace
}  // namespace quellmark
