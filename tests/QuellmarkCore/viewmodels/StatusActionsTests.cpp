#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QuellmarkCore/viewmodels/StatusActions.hpp"

namespace quellmark {
namespace {

using ActionKind = StatusAction::Kind;
using ItemKind = StatusAction::MenuItem::Kind;
using RowKind = ScanResult::StoredStatus::Kind;

StatusActionFacts statusActionFacts(RowKind kind) {
    StatusActionFacts facts;
    facts.status.app.id = "com.example.editor";
    facts.status.app.bundleID = facts.status.app.id;
    facts.status.app.name = "Editor";
    facts.status.app.finderName = "Editor";
    facts.status.app.path = Url::fileUrl("/Applications/Editor.app");
    facts.status.app.shortVersion = "3.0";
    facts.status.kind = kind;
    return facts;
}

SharedUpdate offeredUpdate(const InstalledApp& app) {
    RemoteRelease release;
    release.latestVersion = "3.1";
    release.downloadURL = Url::parse("https://example.com/editor.zip");
    return SharedUpdate(AvailableUpdate(app, UpdateChannel::sparkle, std::move(release)));
}

ManagedUpdater vendorUpdater() {
    ManagedUpdater updater;
    updater.name = "Editor Updater";
    updater.bundleID = "com.example.editor.updater";
    updater.url = Url::parse("https://example.com/updater");
    return updater;
}

std::vector<ItemKind> itemKinds(const StatusAction& action) {
    std::vector<ItemKind> kinds;
    for (const auto& item : action.menu) kinds.push_back(item.kind);
    return kinds;
}

struct StatusActionCase {
    const char* name;
    RowKind kind;
    std::function<void(StatusActionFacts&)> arrange;
    ActionKind expected;
    std::string title;
    std::string help;
};

// Each case also arranges what a later rule would answer, so a rule out of order shows.
TEST(StatusActions, FirstMatchingRuleByStatus) {
    const std::vector<StatusActionCase> cases = {
        {"ignored wins over an update and a tag", RowKind::updateAvailable,
         [](StatusActionFacts& f) {
             f.ignoredBundleIDs = {"com.example.editor"};
             f.status.app.finderTags = {"Work"};
             f.ignoredFinderTags = {"work"};
             f.status.update = offeredUpdate(f.status.app);
         },
         ActionKind::stopIgnoring, "Stop Ignoring", ""},
        {"a chosen Finder tag hides the update button", RowKind::updateAvailable,
         [](StatusActionFacts& f) {
             f.status.app.finderTags = {" Work "};
             f.ignoredFinderTags = {"WORK"};
             f.status.update = offeredUpdate(f.status.app);
         },
         ActionKind::ignoredByTag, "Ignored by tag \u201c Work \u201d", ""},
        {"an offered update shows the row action", RowKind::updateAvailable,
         [](StatusActionFacts& f) { f.status.update = offeredUpdate(f.status.app); },
         ActionKind::rowAction, "", ""},
        {"self-updating opens the app", RowKind::selfUpdating, [](StatusActionFacts&) {},
         ActionKind::openApp, "Open App", StatusAction::ownUpdaterHelp},
        {"being updated: open is disabled with its reason", RowKind::selfUpdating,
         [](StatusActionFacts& f) { f.beingUpdated = true; }, ActionKind::openApp, "Open App",
         StatusAction::openAppBusyHelp},
        {"failed check without a page opens the app", RowKind::checkFailed,
         [](StatusActionFacts&) {}, ActionKind::openApp, "Open App",
         StatusAction::checksItselfHelp},
        {"failed check with a page: the download page first", RowKind::checkFailed,
         [](StatusActionFacts& f) { f.status.vendorPage = Url::parse("https://example.com/dl"); },
         ActionKind::downloadPage, "Download Page", "Opens the developer's download page"},
        {"App Store", RowKind::managed,
         [](StatusActionFacts& f) { f.status.managedBy = ManagedSource::appStore(); },
         ActionKind::openAppStore, "Open App Store", "The App Store installs this app's updates"},
        {"vendor updater installed", RowKind::managed,
         [](StatusActionFacts& f) {
             f.status.managedBy = ManagedSource::vendor(vendorUpdater());
             f.isInstalled = [](const std::string&) { return true; };
         },
         ActionKind::openUpdater, "Open Editor Updater", "Editor is updated by Editor Updater"},
        {"vendor updater missing: its page", RowKind::managed,
         [](StatusActionFacts& f) { f.status.managedBy = ManagedSource::vendor(vendorUpdater()); },
         ActionKind::openPage, "Open Editor Updater", "Editor is updated by Editor Updater"},
        {"Setapp not installed shows nothing", RowKind::managed,
         [](StatusActionFacts& f) { f.status.managedBy = ManagedSource::setapp(); },
         ActionKind::nothing, "", ""},
        {"discontinued with a page", RowKind::managed,
         [](StatusActionFacts& f) {
             f.status.managedBy = ManagedSource::discontinued(Url::parse("https://example.com/eol"));
         },
         ActionKind::openPage, "Open Developer's Page",
         "Editor is no longer updated by its developer"},
        {"discontinued without a page", RowKind::managed,
         [](StatusActionFacts& f) { f.status.managedBy = ManagedSource::discontinued(); },
         ActionKind::nothing, "", ""},
        {"up to date, no manager, nothing announced", RowKind::upToDate,
         [](StatusActionFacts&) {}, ActionKind::nothing, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusActionFacts facts = statusActionFacts(c.kind);
        c.arrange(facts);
        const StatusAction action = StatusAction::choose(facts);
        EXPECT_EQ(action.kind, c.expected);
        EXPECT_EQ(action.title, c.title);
        if (!c.help.empty()) {
            EXPECT_EQ(action.help, c.help);
        }
        EXPECT_EQ(action.enabled, !(c.kind == RowKind::selfUpdating && facts.beingUpdated));
    }
}

TEST(StatusActions, SetappHelpOnItsUpdaterButOpenAppKeepsItsOwn) {
    StatusActionFacts facts = statusActionFacts(RowKind::managed);
    facts.status.managedBy = ManagedSource::setapp();
    facts.isInstalled = [](const std::string&) { return true; };
    const StatusAction action = StatusAction::choose(facts);
    EXPECT_EQ(action.kind, ActionKind::openUpdater);
    EXPECT_TRUE(action.title.starts_with("Open "));
    EXPECT_EQ(action.help, "Setapp installs this app's updates");
    ASSERT_TRUE(action.updater);
}

TEST(StatusActions, UncoveredMenuByWhatTheCopyAllows) {
    struct MenuCase {
        const char* name;
        std::function<void(StatusActionFacts&)> arrange;
        std::vector<ItemKind> items;
    };
    const std::vector<MenuCase> cases = {
        {"coverage request", [](StatusActionFacts&) {},
         {ItemKind::coverage, ItemKind::divider, ItemKind::addManualSource}},
        {"download page first",
         [](StatusActionFacts& f) { f.status.vendorPage = Url::parse("https://example.com/dl"); },
         {ItemKind::downloadPage, ItemKind::coverage, ItemKind::divider,
          ItemKind::addManualSource}},
        {"Homebrew holds it out: no request, the switch instead",
         [](StatusActionFacts& f) {
             SourceReport report;
             report.channel = UpdateChannel::homebrew;
             report.outcome.value = SourceReport::Outcome::TurnedOff{"3.1"};
             f.status.sourceReports = std::vector<SourceReport>{report};
         },
         {ItemKind::homebrewHasThisApp, ItemKind::homebrewSwitch, ItemKind::divider,
          ItemKind::addManualSource}},
        {"no bundle identifier: no request",
         [](StatusActionFacts& f) {
             f.status.app.id = std::string(InstalledApp::kUnidentifiedPrefix) + "Editor";
         },
         {ItemKind::noBundleID, ItemKind::divider, ItemKind::addManualSource}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusActionFacts facts = statusActionFacts(RowKind::uncovered);
        c.arrange(facts);
        const StatusAction action = StatusAction::choose(facts);
        ASSERT_EQ(action.kind, ActionKind::uncoveredMenu);
        EXPECT_EQ(action.title, "Open App");
        EXPECT_EQ(itemKinds(action), c.items);
        for (const auto& item : action.menu) {
            const bool disabled =
                item.kind == ItemKind::homebrewHasThisApp || item.kind == ItemKind::noBundleID;
            EXPECT_EQ(item.enabled, !disabled) << item.title;
        }
    }
}

TEST(StatusActions, CoverageItemFollowsTheRequest) {
    struct StandingCase {
        CoverageRequestStanding standing;
        std::string title;
        bool enabled;
    };
    const std::vector<StandingCase> cases = {
        {CoverageRequestStanding::none, "Request Coverage…", true},
        {CoverageRequestStanding::sending, "Sending…", false},
        {CoverageRequestStanding::failed, "Try Again…", true},
        {CoverageRequestStanding::requested, "Requested", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        StatusActionFacts facts = statusActionFacts(RowKind::uncovered);
        facts.coverage = c.standing;
        const StatusAction action = StatusAction::choose(facts);
        ASSERT_EQ(action.menu.front().kind, ItemKind::coverage);
        EXPECT_EQ(action.menu.front().title, c.title);
        EXPECT_EQ(action.menu.front().enabled, c.enabled);
    }
}

}  // namespace
}  // namespace quellmark
