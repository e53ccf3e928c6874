#pragma once
// The engine's stages as this program runs them, one source each: fetching
// (EngineFetchStage.cpp), unpacking and reading bundles (EngineUnpackStage.cpp), judging
// (EngineJudgeStage.cpp), installing (EngineInstallStage.cpp), remembering
// (EngineRememberStage.cpp) and the person (EnginePersonStage.cpp). `AppEnvironment::
// makeEngineDependencies` makes one of each over the environment's services. Every setting is
// read from "preferences.json" when the operation runs. What this system cannot do yet refuses
// with a logged reason; none pretends.
//
// Thread contract: as the stage interfaces (any thread). What reaches the environment itself goes
// through the main queue, holding the environment weakly.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/engine/UpdateEngineStages.hpp"

namespace quellmark {

class AppEnvironment;
class AppleSiliconFloors;
class Clock;
class Downloader;
class HTTPSession;
class InstallRescanner;
class PreferenceWriter;
class Installer;
class MainQueue;
class ScanCoordinator;
struct UpdatePreferences;

namespace engine_stages {

/// A service the environment was made without: the operation fails the item with this error.
[[noreturn]] void noService(std::string_view service);

/// Runs `job` on the main queue, or at once without one.
void onMain(const std::shared_ptr<MainQueue>& queue, std::function<void()> job);

/// Reads "preferences.json" at `file` as it is now.
UpdatePreferences readPreferences(const std::filesystem::path& file);

}  // namespace engine_stages

class LiveFetchStage final : public EngineFetchStage {
  public:
    LiveFetchStage(std::shared_ptr<Downloader> downloader, std::shared_ptr<HTTPSession> session,
                   std::filesystem::path preferences);
    DownloadedArtifact download(const AvailableUpdate& update, Progress progress,
                                const Run& run) override;
    std::optional<DownloadedArtifact> sharedDownload(const AvailableUpdate& update,
                                                     const Progress& progress,
                                                     const Run& run) override;
    void shareDownload(const DownloadedArtifact& artifact, const AvailableUpdate& update) override;
    std::optional<KeptDownloadOutcome> keepDownload(const DownloadedArtifact& artifact,
                                                    const AvailableUpdate& update) override;
    ServedFileProbe probeServedFile(const Url& download, const Run& run) override;

  private:
    std::shared_ptr<Downloader> downloader_;
    std::shared_ptr<HTTPSession> session_;
    std::filesystem::path preferences_;
};

class LiveUnpackStage final : public EngineUnpackStage {
  public:
    /// `staging` and `work`: the folders downloads and unpacked payloads are kept in.
    LiveUnpackStage(std::filesystem::path support, std::filesystem::path staging,
                    std::filesystem::path work);
    ExtractedPayload extract(const Location& download, const InstalledApp& app,
                             const Run& run) override;
    Payload classify(const Location& payload, const std::string& id) override;
    std::optional<InstalledApp> readInstalled(const Location& bundle) override;
    std::optional<std::string> bundleMark(const Location& bundle) override;
    PackagedAppVersion::Reading readPackagedVersion(const Location& package,
                                                    const InstalledApp& app,
                                                    const Run& run) override;
    std::string separateProductRefusal(const std::string& appName,
                                       const std::string& other) override;
    void discardPayload(const std::string& id) override;
    void releaseDiskImages(const std::string& id) override;

  private:
    std::filesystem::path support_;
    std::filesystem::path staging_;
    std::filesystem::path work_;
};

class LiveJudgeStage final : public EngineJudgeStage {
  public:
    LiveJudgeStage(std::shared_ptr<AppleSiliconFloors> floors, std::filesystem::path preferences);
    TrustDecision decideTrust(const Location& installed, const Location& incoming,
                              const Run& run) override;
    TrustDecision decidePackageTrust(const Location& installed, const Location& package,
                                     const Run& run) override;
    std::optional<std::string> installedTeamID(const Location& bundle, const Run& run) override;
    bool assessInstallerPackage(const Location& package, const Run& run) override;
    bool assessHandoffPayload(const Location& payload, const Run& run) override;
    bool sameSignedCode(const Location& a, const Location& b, const Run& run) override;
    std::optional<AllowedSourcesRefusal> explainAssessmentRefusal(const Location& installed,
                                                                  const Location& package,
                                                                  const Run& run) override;
    bool verifyInstallerApp(const Location& installed, const Location& installer,
                            const Run& run) override;
    PrivilegedHelperDeclaration liveHelper(const Location& installed, const Location& incoming,
                                           const Run& run) override;
    IdentifierChangeVerdict decideIdentifierChange(const Location& installed,
                                                   const Location& incoming,
                                                   const Run& run) override;
    bool proveKeyRotation(const AvailableUpdate& update, const Location& payload,
                          const Location& archive, const Run& run) override;
    std::optional<std::string> appleSiliconFloor(const std::string& bundleID) override;
    bool needsAdmin(const InstalledApp& app) override;

  private:
    std::shared_ptr<AppleSiliconFloors> floors_;
    std::filesystem::path preferences_;
};

class LiveInstallStage final : public EngineInstallStage {
  public:
    LiveInstallStage(std::shared_ptr<Installer> installer,
                     std::shared_ptr<Installer> trustingInstaller,
                     std::shared_ptr<ScanCoordinator> scanner,
                     std::weak_ptr<InstallRescanner> rescanner, std::shared_ptr<Clock> clock,
                     std::filesystem::path preferences);
    InstallResult installDirect(const Location& payload, const InstalledApp& app,
                                const InstallIntent& intent, const Run& run) override;
    PrivilegedSwap::BatchReply runPrivileged(const std::vector<PrivilegedBatchEntry>& entries,
                                             const Run& run) override;
    Location backupURL(const InstalledApp& app) override;
    void noteMutation(const std::set<std::string>& ids, const Run& run) override;
    std::vector<Location> scanLocations() override;
    bool rootWorkRunsInInstaller() override;
    AppFolderReading readFolder(const Location& folder) override;

  private:
    std::shared_ptr<Installer> installer_;
    std::shared_ptr<Installer> trustingInstaller_;
    std::shared_ptr<ScanCoordinator> scanner_;
    std::weak_ptr<InstallRescanner> rescanner_;
    std::shared_ptr<Clock> clock_;
    std::filesystem::path preferences_;
};

class LiveRememberStage final : public EngineRememberStage {
  public:
    LiveRememberStage(std::filesystem::path preferences, std::shared_ptr<PreferenceWriter> writer,
                      std::weak_ptr<AppEnvironment> environment,
                      std::shared_ptr<MainQueue> mainQueue, std::shared_ptr<Clock> clock);
    void recordSatisfied(const std::string& id, const SatisfiedRelease& release) override;
    void rememberVendorPayload(const std::string& id, const std::filesystem::path& payload,
                               const std::optional<std::string>& mark) override;
    void rememberVendorVerdict(const std::string& id,
                               const std::filesystem::path& payload) override;
    void rememberRefusal(const std::string& id, const RefusedRelease& refusal) override;
    void adoptIdentifier(const std::string& oldID, const std::string& newID) override;
    bool oneAppAtATime() override;
    bool alwaysForceQuits(const InstalledApp& app) override;
    bool reviewsInstallerPackages() override;
    std::optional<UnattendedRunPolicy::StartRefusal> scheduledStartRefusal() override;
    std::optional<UnattendedRunPolicy::StartRefusal> scheduledUpdateStartRefusal(
        const AvailableUpdate& update) override;

  private:
    std::filesystem::path preferences_;
    std::shared_ptr<PreferenceWriter> writer_;
    std::weak_ptr<AppEnvironment> environment_;
    std::shared_ptr<MainQueue> mainQueue_;
    std::shared_ptr<Clock> clock_;
};

class LivePersonStage final : public EnginePersonStage {
  public:
    /// The desktop hand-offs of the environment's shell; an absent one logs that nothing was
    /// opened or shown (and an absent prompt explanation declines).
    struct Desktop {
        std::shared_ptr<MainQueue> mainQueue;
        std::function<void(const std::filesystem::path&)> open;
        std::function<void(const std::filesystem::path&)> reveal;
        std::function<bool(const std::vector<InstalledApp>&, std::stop_token)>
            explainAdministratorPrompt;
    };
    /// `preferences`: "preferences.json", read for whether the password notice was accepted.
    LivePersonStage(Desktop desktop, std::shared_ptr<Clock> clock,
                    std::filesystem::path preferences = {});
    bool isRunning(const InstalledApp& app) override;
    bool quit(const InstalledApp& app, const Run& run) override;
    bool forceQuit(const InstalledApp& app, const Run& run) override;
    bool runsInMenuBar(const InstalledApp& app, const Run& run) override;
    std::vector<std::int32_t> runningProcesses(const InstalledApp& app, const Run& run) override;
    void stopAppsOwnInstaller(const InstalledApp& app, const Run& run) override;
    void relaunch(const InstalledApp& app) override;
    void openInstaller(const Location& payload) override;
    bool opensPackagesForReview() const override;
    void openPackageForReview(const Location& package) override;
    bool confirmPasswordPrompt(int appCount, const Run& run) override;
    bool explainAdministratorPrompt(const std::vector<InstalledApp>& apps, const Run& run) override;
    std::string friendlyError(const Error& error) override;

  private:
    void show(const std::function<void(const std::filesystem::path&)>& with,
              const std::filesystem::path& path, std::string_view what) const;

    Desktop desktop_;
    std::shared_ptr<Clock> clock_;
    std::filesystem::path preferences_;
};

}  // namespace quellmark
