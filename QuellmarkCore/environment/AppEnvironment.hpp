#pragma once
// The program's composition root: `live()` builds every core service once, in a fixed order, and
// the environment owns them for the life of the program. It takes every finished scan in through
// `noteScan`, publishes the latest one, and keeps the counts behind the Dock label and the
// menu-bar number.
//
// A scan is taken unless it answered nothing while the latest scan did answer, or its revision is
// below the latest one's (an equal revision is taken). The counts are recomputed from the latest
// scan and a fresh read of "preferences.json" at every `recount`; applications the controller
// reports as settled (`settledProvider`) are left out. The Dock label follows the counts, the
// badge settings and what the system allows, and is handed to the shell only when it changed.
// Every taken scan also advances the first-seen record of offers ("first-seen-offers.json"),
// which is saved only when it changed.
//
// Thread contract: the main thread only (the UI thread in the program, the test's thread in
// tests). Signals are emitted on it. Answers of the shell's notification-settings reader may come
// from any thread; they are posted to the main queue and dropped once the environment is gone.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/engine/UpdateEngineDependencies.hpp"
#include "QuellmarkCore/environment/ProgramNotices.hpp"
#include "QuellmarkCore/history/AutomaticRunRecord.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/NotificationSwitches.hpp"
#include "QuellmarkCore/presence/DockBadge.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanStore.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Signal.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/FirstSeenOffers.hpp"
#include "QuellmarkCore/viewmodels/NowCovered.hpp"

namespace quellmark {

class AppleSiliconFloors;
class CachingHTTPClient;
class Clock;
class DiskSpace;
class Downloader;
class GitHubAPIAllowance;
class GitHubTokenSetting;
class GitHubTokenStore;
class HTTPSession;
class InstallRescanner;
class Installer;
class InstallsUnderway;
class MainQueue;
class PreferenceWriter;
class ScanCoordinator;
class SecurityDataCache;
class SecurityHTTPClient;
class StoredConnectionLog;
class SystemUpdateChecker;
class UpdateEngine;
class UpdateHistory;
struct UpdatePreferences;
struct UpdateResolver;

class AppEnvironment : public std::enable_shared_from_this<AppEnvironment> {
  public:
    /// The core services the environment owns.
    struct Services {
        std::shared_ptr<ScanCoordinator> scanner;
        std::shared_ptr<Downloader> downloader;
        std::shared_ptr<Installer> installer;
        /// Lets a changed signing identity through (the person accepted it).
        std::shared_ptr<Installer> trustingInstaller;
        std::shared_ptr<UpdateHistory> history;
        /// The main HTTP client, shared by every update source.
        std::shared_ptr<CachingHTTPClient> httpClient;
        /// Shared by every GitHub reader but the phone-app lookup.
        std::shared_ptr<GitHubAPIAllowance> gitHubAllowance;
        /// Absent without a stable signing identity: then no GitHub token is sent or kept.
        std::shared_ptr<GitHubTokenStore> gitHubTokenStore;
        /// A copy of the resolver the scanner asks (its sources and state are shared).
        std::shared_ptr<const UpdateResolver> resolver;
        /// Which download needs Apple silicon, kept in "apple-silicon-floors.json".
        std::shared_ptr<AppleSiliconFloors> appleSiliconFloors;
        /// The program's own runs as they stand. Absent: the environment makes an empty one.
        std::shared_ptr<InstallsUnderway> installsUnderway;
        /// Every request's servers, kept in "connections.json" and the all-time tally.
        std::shared_ptr<StoredConnectionLog> connections;
        /// The strict client every network read of the security checks goes through.
        std::shared_ptr<SecurityHTTPClient> securityClient;
        /// The security checks' documents, kept in "Security/Fetched" over `securityClient`.
        std::shared_ptr<SecurityDataCache> securityFeeds;
        /// The system's own updates as `softwareupdate` lists them. Absent: not asked.
        std::shared_ptr<SystemUpdateChecker> systemUpdates;
    };

    /// What the desktop shows and tells. Absent functions: no label is shown, and the
    /// notification settings stay unread.
    struct Shell {
        /// Sets the Dock label; none clears it.
        std::function<void(const std::optional<std::string>& label)> setDockLabel;
        /// Asks the system's notification settings; the answer may come on any thread.
        std::function<void(std::function<void(NotificationSwitches)> answer)>
            readNotificationSwitches;
        /// Where such answers are brought back to the main thread.
        std::shared_ptr<MainQueue> mainQueue;
        /// The current time (a remembered refusal applies until a date). Null: the system's.
        std::shared_ptr<Clock> clock;
        /// Opens an application bundle with the desktop (the engine reopens an app it quit).
        /// Called on the main queue. Absent: nothing is opened, and that is logged.
        std::function<void(const std::filesystem::path&)> open;
        /// Shows an item in the file manager (a vendor installer or a package to review: a
        /// downloaded file is never opened with its default application). Called on the main
        /// queue. Absent: nothing is shown, and that is logged.
        std::function<void(const std::filesystem::path&)> reveal;
        /// Asks the person, before an administrator prompt, whether to go on for these apps;
        /// called on the engine's thread and may block until answered (the application hops to
        /// its UI thread). Absent: declined, and that is logged.
        std::function<bool(const std::vector<InstalledApp>&, std::stop_token)>
            explainAdministratorPrompt;
    };

    /// Rules other parts of the program own, handed in so the environment keeps only the order
    /// of effects.
    struct Rules {
        using Settled = std::set<std::string>;
        /// The updates the application list counts at `now`, without the settled applications.
        std::function<std::vector<AvailableUpdate>(const ScanResult&, const UpdatePreferences&,
                                                   const Settled&, Date now)>
            countedUpdates;
        /// The Homebrew packages of the scan's inventory that wait for an update at `now`.
        std::function<std::int64_t(const ScanResult&, const UpdatePreferences&, Date now)>
            waitingHomebrewPackages;
        /// Forgets kept failures of unattended runs that the scan shows settled; whether it
        /// changed the record. Absent: kept failures are left as they are.
        std::function<bool(UpdatePreferences&, const ScanResult&)> forgetFailures;

        /// The application list's counted updates (`AppListModel::countedUpdates`); packages
        /// Homebrew reports outdated; kept failures forgotten as
        /// `AutomaticRunFailures::forgetFailures` settles them.
        static Rules standard();
    };

    /// What `live` takes from the build's configuration.
    struct Configuration {
        /// Whether this build carries a signing identity stable across updates; off unless set.
        bool hasStableIdentity = false;
        /// The session downloads and address probes go through; null: `HTTPSession::shared()`.
        std::shared_ptr<HTTPSession> session;
        /// The volume the downloader and both installers ask for free space; null: the
        /// system's. Tests give a roomy one, so the machine's own fill does not decide them.
        std::shared_ptr<const DiskSpace> diskSpace;
    };

    /// Builds every service in order over the data folder and returns the one environment.
    /// Never throws on ordinary input.
    static std::shared_ptr<AppEnvironment> live(Shell shell, Configuration configuration);
    static std::shared_ptr<AppEnvironment> live(Shell shell);

    /// Reads the Dock settings and the stores' files, sets the Dock label, asks the notification
    /// settings, listens to `ProgramNotice::preferencesChanged` (on `shell.mainQueue`) and makes
    /// the update engine, so that it exists before anything can observe it. `session`: the one
    /// for downloads and probes (null: the shared one).
    static std::shared_ptr<AppEnvironment> make(std::filesystem::path support, Services services,
                                                Shell shell, Rules rules = Rules::standard(),
                                                std::shared_ptr<HTTPSession> session = nullptr);

    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;
    ~AppEnvironment();

    // --- Services ---
    const Services& services() const noexcept { return services_; }
    const std::shared_ptr<ScanCoordinator>& scanner() const noexcept { return services_.scanner; }
    const std::filesystem::path& supportFolder() const noexcept { return support_; }
    /// The one writer of "preferences.json" in the support folder: every change of the file made
    /// for the person goes through it, so none is lost when a write fails.
    const std::shared_ptr<PreferenceWriter>& preferenceWriter() const noexcept {
        return preferenceWriter_;
    }
    /// The update engine, made with the environment (on the main thread) with 3 concurrent
    /// downloads, a vendor-installer poll of 5 s and a watch of 1,800 s. `sharedEngine` is for
    /// holders on other threads (the controller's observer), which keep the engine, never the
    /// environment; the engine's end stops and waits for everything it started.
    UpdateEngine& engine() noexcept { return *engine_; }
    const std::shared_ptr<UpdateEngine>& sharedEngine() const noexcept { return engine_; }
    /// Every operation of the engine's record, bound to this environment's services
    /// (EngineDependencies.cpp). An operation whose service is absent, or that this system cannot
    /// do yet, fails the item with a logged reason, declines or answers none; none pretends.
    UpdateEngineDependencies makeEngineDependencies();

    /// The vendor installer payload each application's update needs, as the engine reported it.
    const std::map<std::string, std::filesystem::path>& vendorInstallers() const noexcept {
        return vendorInstallers_;
    }
    /// Records a vendor installer payload and, when the latest scan offers the app an update,
    /// the known attention "needs the vendor's installer" for that version in "preferences.json".
    void rememberVendor(const std::string& id, const std::filesystem::path& payload,
                        bool openedInstaller, const std::optional<std::string>& mark);
    /// Drops the application's vendor installer payload (an ended update no longer needs it).
    void forgetVendor(const std::string& id);

    /// A feed's body through the main HTTP client; none on any failure. Set by `live`.
    std::function<std::optional<std::vector<std::uint8_t>>(const Url&, std::stop_token)>
        appcastFetch;
    /// The GitHub token setting over the token store and the main client; set by `live` only
    /// when there is a token store.
    std::shared_ptr<GitHubTokenSetting> gitHubToken;

    /// The order `live` built the services in, one name a step.
    const std::vector<std::string>& constructionSteps() const noexcept { return steps_; }

    // --- The latest scan and its counts ---
    const ScanStore::Shared& latestScan() const noexcept { return latestScan_; }
    /// Takes a finished scan (see the header comment); whether it was taken.
    bool noteScan(ScanStore::Shared scan);
    bool noteScan(ScanResult scan);
    /// Recomputes the counts from the latest scan; nothing before the first scan.
    void recount();
    /// The preferences file changed: the badge settings and the counts follow.
    void preferencesChanged();
    /// Asks the system's notification settings again.
    void readNotificationSwitches();

    /// The program's internal notices, told on the shell's main queue.
    ProgramNotices& notices() noexcept { return notices_; }

    /// When each offered version was first seen; loaded at construction, advanced by every
    /// taken scan.
    const FirstSeenOffers& firstSeenOffers() const noexcept { return firstSeenOffers_; }
    /// Publishes and saves a changed record; an equal one does nothing. A failed save is logged
    /// and the published record stays.
    void setFirstSeenOffers(FirstSeenOffers offers);
    /// The watch over applications that become covered ("now-covered.json"), loaded at
    /// construction and advanced by every taken scan (before it is seeded, only by a scan made
    /// after the program started).
    const NowCoveredState& nowCovered() const noexcept { return nowCovered_; }
    /// Publishes and saves a changed state (after an announcement or a dismissal); an equal one
    /// does nothing. A failed save is logged and the published state stays.
    void setNowCovered(NowCoveredState state);
    Signal<>& nowCoveredChanged() noexcept { return nowCoveredChanged_; }
    /// How the last unattended run ended ("last-automatic-run.json"), loaded at construction.
    const std::optional<AutomaticRunRecord>& lastAutomaticRun() const noexcept {
        return lastAutomaticRun_;
    }
    /// Records how an unattended run ended at `at`: published at once, then saved; a failed save
    /// is logged and the published record stays until the next launch.
    void noteAutomaticRun(AutomaticRunRecord::Outcome outcome, Date at);
    /// Hands the scan folders and exclusions of `preferences` to the scanner.
    void configureScanner(const UpdatePreferences& preferences);

    std::int64_t updateCount() const noexcept { return counts_.available; }
    std::int64_t installableUpdateCount() const noexcept { return counts_.installableNow; }
    std::int64_t systemUpdateCount() const noexcept { return counts_.macOS; }
    std::int64_t homebrewPackageCount() const noexcept { return counts_.homebrewPackages; }
    /// Written by the controller when it refreshes the macOS updates.
    void setSystemUpdateCount(std::int64_t count);
    /// Asks `Services::systemUpdates` on the task pool (the tool may take two minutes), with the
    /// choices of "preferences.json" read there too, and brings the count of waiting updates the
    /// choices let through back to `setSystemUpdateCount` on the main queue. Called on the main
    /// thread; without a checker it does nothing.
    void refreshSystemUpdates(bool force);
    const DockBadge& dockBadge() const noexcept { return dockBadge_; }
    const NotificationSwitches& notificationSwitches() const noexcept { return switches_; }
    /// The menu-bar item's number.
    std::int64_t menuBarCount() const;
    /// The label last handed to the shell.
    std::optional<std::string> dockLabel() const;

    /// The applications whose offered update has already landed since the scan; installed by
    /// the controller. Absent: none.
    std::function<std::set<std::string>()> settledProvider;
    const std::set<std::string>& settledIDs() const noexcept { return settledIDs_; }

    /// After a scan was taken.
    Signal<>& latestScanChanged() noexcept { return latestScanChanged_; }
    /// After a recount, a changed badge setting, system count or notification setting.
    Signal<>& countsChanged() noexcept { return countsChanged_; }
    /// After the first-seen record changed.
    Signal<>& firstSeenOffersChanged() noexcept { return firstSeenOffersChanged_; }
    /// After `vendorInstallers` changed.
    Signal<>& vendorInstallersChanged() noexcept { return vendorInstallersChanged_; }

  private:
    struct DockTile {
        std::optional<std::string> label;
        NotificationSwitches switches;
        friend bool operator==(const DockTile&, const DockTile&) = default;
    };

    AppEnvironment(std::filesystem::path support, Services services, Shell shell, Rules rules);
    std::filesystem::path preferencesFile() const;
    void noteDockBadge(const UpdatePreferences& preferences);
    void updateDockTile();

    const std::filesystem::path support_;
    Services services_;
    Shell shell_;
    Rules rules_;
    std::shared_ptr<Clock> clock_;
    std::vector<std::string> steps_;
    std::shared_ptr<PreferenceWriter> preferenceWriter_;

    ScanStore::Shared latestScan_;
    DockBadge::Counts counts_;
    DockBadge dockBadge_;
    NotificationSwitches switches_ = NotificationSwitches::unread();
    std::optional<DockTile> dockTile_;
    std::set<std::string> settledIDs_;
    /// What the rescanner reads the engine through; cleared before the engine goes.
    struct EngineLink;
    std::shared_ptr<EngineLink> engineLink_;
    /// Lets the rescanner read the engine just made.
    void linkEngine();
    /// The session of downloads and probes; null: the shared one. Set by `live`.
    std::shared_ptr<HTTPSession> session_;
    std::shared_ptr<InstallRescanner> installRescanner_;
    std::shared_ptr<UpdateEngine> engine_;
    std::map<std::string, std::filesystem::path> vendorInstallers_;
    FirstSeenOffersStore firstSeenOffersStore_;
    FirstSeenOffers firstSeenOffers_;
    NowCoveredStore nowCoveredStore_;
    NowCoveredState nowCovered_;
    Date startedAt_;
    Signal<> nowCoveredChanged_;
    AutomaticRunStore automaticRunStore_;
    std::optional<AutomaticRunRecord> lastAutomaticRun_;
    ProgramNotices notices_;

    Signal<> latestScanChanged_;
    Signal<> countsChanged_;
    Signal<> firstSeenOffersChanged_;
    Signal<> vendorInstallersChanged_;
    Connection preferencesNotice_;
};

}  // namespace quellmark
