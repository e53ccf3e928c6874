#include "QuellmarkCore/environment/AppEnvironment.hpp"

#include "QuellmarkCore/preferences/PreferenceWriter.hpp"

#include <stdexcept>
#include <utility>

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/history/InstallsUnderway.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/installer/Installer.hpp"
#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/GitHubAPIAllowance.hpp"
#include "QuellmarkCore/networking/GitHubTokenSetting.hpp"
#include "QuellmarkCore/networking/GitHubTokenStore.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"
#include "QuellmarkCore/preferences/SystemUpdateSummary.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/ScanFolders.hpp"
#include "QuellmarkCore/scanning/StoreDiskApplications.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/schedules/unattended/AutomaticRunFailures.hpp"
#include "QuellmarkCore/security/system/SystemUpdateChecker.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

namespace quellmark {

namespace {

std::vector<std::filesystem::path> exclusionsOf(const UpdatePreferences& preferences) {
    std::vector<std::filesystem::path> exclusions;
    exclusions.reserve(preferences.excludedScanDirectories.size());
    for (const auto& path : preferences.excludedScanDirectories) {
        exclusions.emplace_back(path);
    }
    return exclusions;
}

}  // namespace

AppEnvironment::Rules AppEnvironment::Rules::standard() {
    Rules rules;
    rules.countedUpdates = [](const ScanResult& scan, const UpdatePreferences& preferences,
                              const Settled& settled, Date now) {
        return AppListModel::countedUpdates(
            scan, preferences, AppListModel::Settled(settled.begin(), settled.end()), now);
    };
    // Packages of hidden management, ignored applications, pins, holds and declines do not
    // wait, and a package an offered row already offers is counted once, with the row.
    rules.waitingHomebrewPackages = [](const ScanResult& scan, const UpdatePreferences& preferences,
                                       Date now) {
        return static_cast<std::int64_t>(
            HomebrewPackageManagement::waitingPackages(scan, preferences, now).size());
    };
    rules.forgetFailures = AutomaticRunFailures::forgetFailures;
    return rules;
}

std::shared_ptr<AppEnvironment> AppEnvironment::make(std::filesystem::path support,
                                                     Services services, Shell shell, Rules rules,
                                                     std::shared_ptr<HTTPSession> session) {
    std::shared_ptr<AppEnvironment> environment(new AppEnvironment(
        std::move(support), std::move(services), std::move(shell), std::move(rules)));
    environment->session_ = std::move(session);
    environment->readNotificationSwitches();
    // "preferences.json" was written: the badge settings and the counts follow.
    environment->preferencesNotice_ =
        environment->notices_.of(ProgramNotice::preferencesChanged)
            .connect([weak = std::weak_ptr<AppEnvironment>(environment)] {
                if (const auto held = weak.lock()) {
                    held->preferencesChanged();
                }
            });
    // The engine exists before anything can read it from another thread.
    environment->engine_ =
        std::make_shared<UpdateEngine>(environment->makeEngineDependencies(), 3, 5.0, 1800.0);
    environment->linkEngine();
    return environment;
}

AppEnvironment::AppEnvironment(std::filesystem::path support, Services services, Shell shell,
                               Rules rules)
    : support_(std::move(support)),
      services_(std::move(services)),
      shell_(std::move(shell)),
      rules_(std::move(rules)),
      clock_(shell_.clock ? shell_.clock : Clock::system()),
      preferenceWriter_(std::make_shared<PreferenceWriter>(support_ / UpdatePreferences::fileName)),
      dockBadge_(DockBadge::of(UpdatePreferences::load(preferencesFile()))),
      firstSeenOffersStore_{support_ / FirstSeenOffersStore::fileName},
      firstSeenOffers_(firstSeenOffersStore_.load()),
      nowCoveredStore_{support_ / NowCoveredStore::fileName},
      nowCovered_(nowCoveredStore_.load()),
      startedAt_(clock_->now()),
      automaticRunStore_{support_ / AutomaticRunStore::fileName},
      lastAutomaticRun_(automaticRunStore_.load()),
      notices_(shell_.mainQueue) {
    if (!services_.installsUnderway) {
        services_.installsUnderway = std::make_shared<InstallsUnderway>();
    }
    // The label is set during construction, from the counts at zero.
    updateDockTile();
}

std::filesystem::path AppEnvironment::preferencesFile() const {
    return support_ / UpdatePreferences::fileName;
}

// --- The latest scan ---

bool AppEnvironment::noteScan(ScanResult scan) {
    return noteScan(std::make_shared<const ScanResult>(std::move(scan)));
}

bool AppEnvironment::noteScan(ScanStore::Shared scan) {
    if (!scan) {
        return false;
    }
    if (latestScan_) {
        // A pass in which every check failed never replaces a useful result.
        if (scan->answeredNothing() && !latestScan_->answeredNothing()) {
            return false;
        }
        if (scan->revision < latestScan_->revision) {
            return false;
        }
    }
    latestScan_ = std::move(scan);

    auto loaded = UpdatePreferences::load(preferencesFile());
    if (nowCovered_.seeded || latestScan_->scannedAt >= startedAt_) {
        const Date now = clock_->now();
        std::vector<InstalledApp> apps;
        apps.reserve(latestScan_->statuses.size());
        for (const auto& status : latestScan_->statuses) {
            apps.push_back(status.app);
        }
        setNowCovered(NowCovered::advance(nowCovered_, latestScan_->statuses,
                                          loaded.ignoredAppIDs(apps), now,
                                          [&loaded, now](const AvailableUpdate& update) {
                                              return loaded.shouldOffer(update, now);
                                          }));
    }
    if (rules_.forgetFailures) {
        if (rules_.forgetFailures(loaded, *latestScan_)) {
            const auto taken = latestScan_;
            preferenceWriter_->write(
                [forget = rules_.forgetFailures, taken](UpdatePreferences& preferences) {
                    forget(preferences, *taken);
                });
        }
    }
    setFirstSeenOffers(
        FirstSeenOffers::advance(firstSeenOffers_, latestScan_->statuses, clock_->now()));
    recount();
    latestScanChanged_.emit();
    return true;
}

void AppEnvironment::recount() {
    if (!latestScan_) {
        return;
    }
    settledIDs_ = settledProvider ? settledProvider() : std::set<std::string>();
    const auto preferences = UpdatePreferences::load(preferencesFile());
    const auto counted = rules_.countedUpdates ? rules_.countedUpdates(*latestScan_, preferences,
                                                                       settledIDs_, clock_->now())
                                               : std::vector<AvailableUpdate>();
    counts_.available = static_cast<std::int64_t>(counted.size());
    counts_.installableNow = DockBadge::installableNowCount(counted, preferences, clock_->now());
    counts_.homebrewPackages =
        rules_.waitingHomebrewPackages
            ? rules_.waitingHomebrewPackages(*latestScan_, preferences, clock_->now())
            : 0;
    noteDockBadge(preferences);
    updateDockTile();
    countsChanged_.emit();
}

void AppEnvironment::preferencesChanged() {
    noteDockBadge(UpdatePreferences::load(preferencesFile()));
    updateDockTile();
    recount();
    countsChanged_.emit();
}

void AppEnvironment::setFirstSeenOffers(FirstSeenOffers offers) {
    if (offers == firstSeenOffers_) {
        return;
    }
    firstSeenOffers_ = std::move(offers);
    try {
        firstSeenOffersStore_.save(firstSeenOffers_);
    } catch (const std::exception& error) {
        // The published record stays; the file keeps its earlier contents until the next save.
        Log::category("environment")
            .error("Could not save the first-seen offers: {}", error.what());
    }
    firstSeenOffersChanged_.emit();
}

void AppEnvironment::setNowCovered(NowCoveredState state) {
    if (state == nowCovered_) {
        return;
    }
    nowCovered_ = std::move(state);
    try {
        nowCoveredStore_.save(nowCovered_);
    } catch (const std::exception& error) {
        Log::category("environment")
            .error("Could not save the now-covered state: {}", error.what());
    }
    nowCoveredChanged_.emit();
}

void AppEnvironment::noteAutomaticRun(AutomaticRunRecord::Outcome outcome, Date at) {
    lastAutomaticRun_ = AutomaticRunRecord{at, std::move(outcome)};
    try {
        automaticRunStore_.save(*lastAutomaticRun_);
    } catch (const std::exception& error) {
        Log::category("environment")
            .error("Could not save the last automatic run: {}", error.what());
    }
}

void AppEnvironment::refreshSystemUpdates(bool force) {
    const auto checker = services_.systemUpdates;
    const auto queue = shell_.mainQueue;
    if (!checker || !queue) {
        return;
    }
    // The pool task holds the environment weakly and needs nothing of it until the answer.
    (void)TaskPool::shared().submit([weak = weak_from_this(), checker, queue, force,
                                     preferences = preferencesFile()](std::stop_token stop) {
        try {
            const auto choices = SystemUpdateChoices::of(UpdatePreferences::load(preferences));
            const SystemUpdateSummary summary(checker->check(force, choices, stop), choices);
            const auto waiting = static_cast<std::int64_t>(summary.waiting.size());
            queue->post([weak, waiting] {
                if (const auto environment = weak.lock()) {
                    environment->setSystemUpdateCount(waiting);
                }
            });
        } catch (const std::exception& error) {
            Log::category("environment")
                .error("The system updates could not be asked: {}", error.what());
        }
    });
}

void AppEnvironment::setSystemUpdateCount(std::int64_t count) {
    if (counts_.macOS == count) {
        return;
    }
    counts_.macOS = count;
    updateDockTile();
    countsChanged_.emit();
}

void AppEnvironment::noteDockBadge(const UpdatePreferences& preferences) {
    const auto badge = DockBadge::of(preferences);
    if (!(badge == dockBadge_)) {
        dockBadge_ = badge;
    }
}

std::int64_t AppEnvironment::menuBarCount() const {
    return dockBadge_.menuBarNumber(counts_);
}

std::optional<std::string> AppEnvironment::dockLabel() const {
    return dockTile_ ? dockTile_->label : std::nullopt;
}

void AppEnvironment::updateDockTile() {
    DockBadge::Counts dockCounts = counts_;
    dockCounts.homebrewPackages = 0;  // the Dock never counts Homebrew packages
    DockTile tile{dockBadge_.dockLabel(dockCounts, switches_), switches_};
    if (dockTile_ && *dockTile_ == tile) {
        return;
    }
    dockTile_ = tile;
    if (shell_.setDockLabel) {
        shell_.setDockLabel(tile.label);
    }
}

void AppEnvironment::readNotificationSwitches() {
    if (!shell_.readNotificationSwitches || !shell_.mainQueue) {
        return;
    }
    std::weak_ptr<AppEnvironment> weak = weak_from_this();
    std::weak_ptr<MainQueue> queue = shell_.mainQueue;
    shell_.readNotificationSwitches([weak, queue](NotificationSwitches read) {
        const auto main = queue.lock();
        if (!main) {
            return;
        }
        main->post([weak, read] {
            const auto environment = weak.lock();
            if (!environment) {
                return;
            }
            auto& current = environment->switches_;
            if (current.authorization == read.authorization &&
                current.badgeAllowed == read.badgeAllowed) {
                return;
            }
            current = read;
            environment->updateDockTile();
            environment->countsChanged_.emit();
        });
    });
}

void AppEnvironment::configureScanner(const UpdatePreferences& preferences) {
    if (!services_.scanner) {
        return;
    }
    services_.scanner->configure(ScanFolders::list(paths::home(), preferences.customScanDirectories,
                                                   StoreDiskApplications::onThisMac()),
                                 exclusionsOf(preferences));
}

}  // namespace quellmark
