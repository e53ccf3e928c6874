// The environment's intake of finished scans, the counts it keeps, the Dock label it hands to the
// shell and the menu-bar number, over a real preferences file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <latch>
#include <mutex>
#include <thread>

#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/security/system/SystemUpdateChecker.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Kind = ScanResult::StoredStatus::Kind;

ScanResult::StoredStatus countsRow(const std::string& id, Kind kind, bool installable = false) {
    ScanResult::StoredStatus row;
    row.app.id = id;
    row.app.bundleID = id;
    row.app.name = id;
    row.kind = kind;
    if (kind == Kind::updateAvailable) {
        AvailableUpdate update;
        update.app = row.app;
        // An App Store update installs here; one without a download does not.
        update.channel = installable ? UpdateChannel::appStore : UpdateChannel::uncovered;
        row.update = update;
    }
    if (kind == Kind::checkFailed) {
        row.errorDescription = "no answer";
    }
    return row;
}

/// `available` updates of which the first `installable` install here, at `revision`.
ScanResult countsScan(int available, int installable, std::int64_t revision) {
    ScanResult scan;
    scan.revision = revision;
    for (int i = 0; i < available; ++i) {
        scan.statuses.push_back(
            countsRow("id." + std::to_string(i), Kind::updateAvailable, i < installable));
    }
    scan.statuses.push_back(countsRow("id.current", Kind::upToDate));
    return scan;
}

ScanResult failedScan(std::int64_t revision) {
    ScanResult scan;
    scan.revision = revision;
    scan.statuses.push_back(countsRow("id.failed", Kind::checkFailed));
    return scan;
}

HomebrewInventory inventoryWithOutdated(int outdated) {
    nlohmann::json packages = nlohmann::json::array();
    for (int i = 0; i < outdated + 1; ++i) {
        const std::string name = "pkg" + std::to_string(i);
        packages.push_back({{"kind", "formula"},
                            {"name", name},
                            {"fullName", name},
                            {"tap", "homebrew/core"},
                            {"installedVersions", {"1.0"}},
                            {"availableVersion", "2.0"},
                            {"isOutdated", i < outdated},
                            {"isPinned", false},
                            {"isDisabled", false},
                            {"installedOnRequest", true}});
    }
    return nlohmann::json{{"capturedAt", 0.0}, {"packages", packages}}.get<HomebrewInventory>();
}

struct CountsHarness {
    testing::TempDir dir;
    std::vector<std::optional<std::string>> labels;
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::function<void(NotificationSwitches)> pendingAnswer;
    std::shared_ptr<AppEnvironment> environment;

    explicit CountsHarness(const std::function<void(UpdatePreferences&)>& settings = {}) {
        writeSettings(settings);
        AppEnvironment::Shell shell;
        shell.setDockLabel = [this](const std::optional<std::string>& label) {
            labels.push_back(label);
        };
        shell.readNotificationSwitches = [this](std::function<void(NotificationSwitches)> answer) {
            pendingAnswer = std::move(answer);
        };
        shell.mainQueue = queue;
        environment = AppEnvironment::make(dir.path(), {}, shell);
    }

    void writeSettings(const std::function<void(UpdatePreferences&)>& settings) {
        auto preferences = UpdatePreferences::defaults();
        if (settings) {
            settings(preferences);
        }
        preferences.saveOrThrow(dir.path() / UpdatePreferences::fileName);
    }

    /// The system answers the notification-settings question.
    void answer(NotificationSwitches switches) {
        ASSERT_TRUE(pendingAnswer);
        pendingAnswer(switches);
        queue->runUntilIdle();
    }
};

TEST(EnvironmentScans, AcceptsNewerAndEqualRevisionsAndKeepsAUsefulScanOverAnEmptyAnswer) {
    CountsHarness h;
    int published = 0;
    auto connection = h.environment->latestScanChanged().connect([&] { ++published; });

    // Before any scan, a recount leaves every count at 0.
    h.environment->recount();
    EXPECT_EQ(h.environment->updateCount(), 0);

    // A scan that answered nothing is taken when there is nothing yet.
    EXPECT_TRUE(h.environment->noteScan(failedScan(1)));
    EXPECT_TRUE(h.environment->noteScan(countsScan(3, 1, 2)));
    EXPECT_EQ(h.environment->updateCount(), 3);

    struct Row {
        const char* name;
        ScanResult scan;
        bool taken;
        std::int64_t countAfter;
    };
    const std::vector<Row> rows = {
        {"answered nothing after a useful scan", failedScan(9), false, 3},
        {"lower revision", countsScan(5, 0, 1), false, 3},
        {"equal revision", countsScan(4, 0, 2), true, 4},
        {"higher revision", countsScan(2, 0, 3), true, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = h.environment->latestScan();
        EXPECT_EQ(h.environment->noteScan(row.scan), row.taken);
        EXPECT_EQ(h.environment->latestScan() == before, !row.taken);
        EXPECT_EQ(h.environment->updateCount(), row.countAfter);
    }
    EXPECT_EQ(published, 4);
}

TEST(EnvironmentScans, CountsLeaveOutSettledAndIgnoredApplicationsAndCountWaitingPackages) {
    CountsHarness h([](UpdatePreferences& p) { p.ignoredBundleIDs = {"id.1"}; });
    h.environment->settledProvider = [] { return std::set<std::string>{"id.0"}; };
    auto scan = countsScan(4, 4, 1);
    scan.homebrew = inventoryWithOutdated(2);
    ASSERT_TRUE(h.environment->noteScan(scan));
    EXPECT_EQ(h.environment->settledIDs(), std::set<std::string>{"id.0"});
    EXPECT_EQ(h.environment->updateCount(), 2);
    EXPECT_EQ(h.environment->installableUpdateCount(), 2);
    EXPECT_EQ(h.environment->homebrewPackageCount(), 2);
}

TEST(EnvironmentScans, PackagesDoNotWaitWhileHomebrewManagementIsHidden) {
    CountsHarness h([](UpdatePreferences& p) { p.setSidebarRow(SidebarRow::homebrew, false); });
    auto scan = countsScan(4, 4, 1);
    scan.homebrew = inventoryWithOutdated(2);
    ASSERT_TRUE(h.environment->noteScan(scan));
    EXPECT_EQ(h.environment->homebrewPackageCount(), 0);
}

TEST(EnvironmentScans, ATakenScanLetsTheFailureRuleRewriteThePreferencesFile) {
    testing::TempDir dir;
    auto seeded = UpdatePreferences::defaults();
    seeded.automaticRunFailures["id.0"] = AutomaticRunFailure{"2.0", std::nullopt, Date()};
    seeded.automaticRunFailures["id.other"] = AutomaticRunFailure{"1.0", std::nullopt, Date()};
    seeded.saveOrThrow(dir.path() / UpdatePreferences::fileName);

    auto rules = AppEnvironment::Rules::standard();
    int asked = 0;
    // Forgets the failures of applications that are up to date in the scan.
    rules.forgetFailures = [&](UpdatePreferences& p, const ScanResult& scan) {
        ++asked;
        bool changed = false;
        for (const auto& row : scan.statuses) {
            if (row.kind == Kind::upToDate) {
                changed = p.automaticRunFailures.erase(row.app.bundleID) > 0 || changed;
            }
        }
        return changed;
    };
    auto environment = AppEnvironment::make(dir.path(), {}, {}, rules);

    ScanResult scan;
    scan.revision = 1;
    scan.statuses.push_back(countsRow("id.0", Kind::upToDate));
    ASSERT_TRUE(environment->noteScan(scan));
    environment->preferenceWriter()->drain();  // written off the GUI thread
    const auto stored = UpdatePreferences::load(dir.path() / UpdatePreferences::fileName);
    EXPECT_EQ(stored.automaticRunFailures.size(), 1U);
    EXPECT_TRUE(stored.automaticRunFailures.contains("id.other"));

    // A dropped scan has no side effects.
    const int before = asked;
    EXPECT_FALSE(environment->noteScan(failedScan(5)));
    EXPECT_EQ(asked, before);
}

TEST(EnvironmentScans, TheStandardRulesForgetFailuresOfApplicationsTheScanNoLongerLists) {
    testing::TempDir dir;
    auto seeded = UpdatePreferences::defaults();
    seeded.automaticRunFailures["id.0"] = AutomaticRunFailure{"2.0", std::nullopt, Date()};
    seeded.automaticRunFailures["id.gone"] = AutomaticRunFailure{"1.0", std::nullopt, Date()};
    seeded.saveOrThrow(dir.path() / UpdatePreferences::fileName);
    auto environment = AppEnvironment::make(dir.path(), {}, {}, AppEnvironment::Rules::standard());

    ScanResult scan;
    scan.revision = 1;
    scan.statuses.push_back(countsRow("id.0", Kind::checkFailed));
    ASSERT_TRUE(environment->noteScan(scan));
    environment->preferenceWriter()->drain();
    const auto stored = UpdatePreferences::load(dir.path() / UpdatePreferences::fileName);
    EXPECT_EQ(stored.automaticRunFailures.size(), 1U);
    EXPECT_TRUE(stored.automaticRunFailures.contains("id.0"));
}

TEST(EnvironmentScans, TakenScansAdvanceAndSaveTheFirstSeenOffersOnlyWhenTheyChange) {
    CountsHarness h;
    const auto file = h.dir.path() / FirstSeenOffersStore::fileName;
    int changed = 0;
    auto connection = h.environment->firstSeenOffersChanged().connect([&] { ++changed; });
    EXPECT_FALSE(h.environment->firstSeenOffers().seeded);

    // The first scan seeds the record: what is on offer then carries no date.
    ASSERT_TRUE(h.environment->noteScan(countsScan(1, 0, 1)));
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(std::filesystem::exists(file));
    AvailableUpdate first = *countsScan(1, 0, 1).statuses.front().update;
    EXPECT_EQ(h.environment->firstSeenOffers().sight(first),
              FirstSeenOffers::Sight::beforeRecord());

    // The same offers again change nothing and write nothing.
    std::filesystem::remove(file);
    ASSERT_TRUE(h.environment->noteScan(countsScan(1, 0, 2)));
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(std::filesystem::exists(file));

    // A new offer is dated; a dropped scan advances nothing.
    ASSERT_TRUE(h.environment->noteScan(countsScan(2, 0, 3)));
    EXPECT_EQ(changed, 2);
    EXPECT_FALSE(h.environment->noteScan(countsScan(3, 0, 1)));
    EXPECT_EQ(changed, 2);
    AvailableUpdate second = *countsScan(2, 0, 3).statuses[1].update;
    EXPECT_EQ(h.environment->firstSeenOffers().sight(second).kind,
              FirstSeenOffers::Sight::Kind::dated);

    // A new environment over the same folder starts from the saved record.
    auto again = AppEnvironment::make(h.dir.path(), {}, {});
    EXPECT_TRUE(again->firstSeenOffers().seeded);
    EXPECT_EQ(again->firstSeenOffers().sight(first), FirstSeenOffers::Sight::beforeRecord());
    EXPECT_EQ(again->firstSeenOffers().sight(second).kind, FirstSeenOffers::Sight::Kind::dated);
}

TEST(EnvironmentDock, LabelAndMenuBarNumberFollowCountsSettingsAndPermission) {
    using Auth = NotificationAuthorization;
    struct Row {
        const char* name;
        DockBadgeChoice choice;
        bool includesMacOS;
        bool countsHomebrew;
        std::optional<NotificationSwitches> switches;  // none: never read
        int available;
        int installable;
        std::int64_t macOS;
        std::optional<std::string> label;
        std::int64_t menuBar;
    };
    const NotificationSwitches denied{Auth::denied, true};
    const NotificationSwitches noBadge{Auth::authorized, false};
    const NotificationSwitches allowed{Auth::authorized, true};
    const std::vector<Row> rows = {
        {"installable now", DockBadgeChoice::installableNow, false, false, allowed, 4, 1, 0, "1",
         1},
        {"none installable", DockBadgeChoice::installableNow, false, false, allowed, 4, 0, 0,
         std::nullopt, 0},
        {"all available with macOS", DockBadgeChoice::allAvailable, true, false, allowed, 4, 1, 2,
         "6", 6},
        {"denied hides the label", DockBadgeChoice::allAvailable, false, false, denied, 4, 1, 0,
         std::nullopt, 4},
        {"badge switch off", DockBadgeChoice::allAvailable, false, false, noBadge, 4, 1, 0,
         std::nullopt, 4},
        {"not read yet shows it", DockBadgeChoice::allAvailable, false, false, std::nullopt, 4, 1,
         0, "4", 4},
        {"off keeps the menu bar", DockBadgeChoice::off, false, false, allowed, 4, 1, 0,
         std::nullopt, 4},
        {"homebrew only in the menu bar", DockBadgeChoice::allAvailable, false, true, allowed, 4, 1,
         0, "4", 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CountsHarness h([&](UpdatePreferences& p) {
            p.dockBadgeChoice = row.choice;
            p.dockBadgeIncludesMacOS = row.includesMacOS;
            p.menuBarCountsHomebrewPackages = row.countsHomebrew;
        });
        if (row.switches) {
            h.answer(*row.switches);
        }
        auto scan = countsScan(row.available, row.installable, 1);
        scan.homebrew = inventoryWithOutdated(3);
        ASSERT_TRUE(h.environment->noteScan(scan));
        h.environment->setSystemUpdateCount(row.macOS);
        EXPECT_EQ(h.environment->dockLabel(), row.label);
        ASSERT_FALSE(h.labels.empty());
        EXPECT_EQ(h.labels.back(), row.label);
        EXPECT_EQ(h.environment->menuBarCount(), row.menuBar);
    }
}

TEST(EnvironmentDock, LabelIsSetAtConstructionAndHandedOnOnlyWhenItChanges) {
    CountsHarness h;
    ASSERT_EQ(h.labels.size(), 1U);
    EXPECT_EQ(h.labels.front(), std::nullopt);

    ASSERT_TRUE(h.environment->noteScan(countsScan(2, 0, 1)));
    ASSERT_TRUE(h.environment->noteScan(countsScan(2, 0, 2)));  // same label
    EXPECT_EQ(h.labels, (std::vector<std::optional<std::string>>{std::nullopt, "2"}));

    // Changing the file and posting the notice applies without a new scan, on the main queue.
    h.writeSettings([](UpdatePreferences& p) { p.dockBadgeChoice = DockBadgeChoice::off; });
    h.environment->notices().post(ProgramNotice::preferencesChanged);
    EXPECT_EQ(h.environment->dockBadge().choice, DockBadgeChoice::allAvailable);
    EXPECT_EQ(h.queue->runUntilIdle(), 1U);
    EXPECT_EQ(h.environment->dockBadge().choice, DockBadgeChoice::off);
    EXPECT_EQ(h.labels.back(), std::nullopt);
    EXPECT_EQ(h.environment->menuBarCount(), 2);

    // An answer arriving after the environment is gone is dropped.
    auto answer = h.pendingAnswer;
    h.environment.reset();
    answer(NotificationSwitches{NotificationAuthorization::denied, true});
    EXPECT_EQ(h.queue->runUntilIdle(), 1U);
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

// Keeps what is posted for the test to run, and lets it wait for the first post made from
// another thread than the test's.
class FirstPostQueue final : public MainQueue {
  public:
    void post(std::function<void()> job) override {
        jobs_.post(std::move(job));
        if (std::this_thread::get_id() != mainThread_) {
            std::call_once(first_, [this] { posted_.count_down(); });
        }
    }
    void waitAndRun() {
        posted_.wait();
        jobs_.runUntilIdle();
    }

  private:
    ManualMainQueue jobs_;
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::once_flag first_;
    std::latch posted_{1};
};

TEST(EnvironmentSystemUpdates, TheCheckerIsAskedOffTheMainThreadAndItsWaitingCountComesBack) {
    testing::TempDir dir;
    auto preferences = UpdatePreferences::defaults();
    preferences.saveOrThrow(dir.path() / UpdatePreferences::fileName);
    std::atomic<bool> ranOnPool{false};
    const auto mainThread = std::this_thread::get_id();
    AppEnvironment::Services services;
    services.systemUpdates = std::make_shared<SystemUpdateChecker>(
        [&]() -> ToolOutcome {
            ranOnPool = std::this_thread::get_id() != mainThread;
            return CommandResult(0,
                                 "* Label: Safari 18.1-20619\n"
                                 "\tTitle: Safari, Version: 18.1, Size: 1024KiB,\n"
                                 "* Label: Command Line Tools 16.1-16.1\n"
                                 "\tTitle: Command Line Tools, Version: 16.1, Size: 2048KiB,\n",
                                 "", 262'144);
        },
        nullptr, 14);
    const auto queue = std::make_shared<FirstPostQueue>();
    AppEnvironment::Shell shell;
    shell.mainQueue = queue;
    const auto environment = AppEnvironment::make(dir.path(), std::move(services), shell);

    environment->refreshSystemUpdates(false);
    queue->waitAndRun();
    EXPECT_TRUE(ranOnPool);
    EXPECT_EQ(environment->systemUpdateCount(), 2);
}

}  // namespace
}  // namespace quellmark
