// `AppEnvironment::makeEngineDependencies()`: every operation of the engine's record bound to this
// environment's services, and the engine, the install rescans and the vendor installers it keeps.
// Every closure that needs a setting reads "preferences.json" when it runs. A check that runs a
// signing or assessment tool runs under a time-limited watch sized to the bundles it reads; other
// blocking work is marked as blocking for the pool. What this system cannot do yet refuses with a
// logged reason: root work, the shared downloads folder, keeping downloads, unattended starts and
// (without a shell answering) the administrator prompt explanation and opening files.

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/downloads/DiskImageTool.hpp"
#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/environment/LiveBundleReading.hpp"
#include "QuellmarkCore/failures/FailureText.hpp"
#include "QuellmarkCore/install/AllowedSources.hpp"
#include "QuellmarkCore/install/AppFolderKind.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/BundleMark.hpp"
#include "QuellmarkCore/install/LaunchdSystemDomain.hpp"
#include "QuellmarkCore/install/PayloadSweep.hpp"
#include "QuellmarkCore/install/PrivilegedHelperDeclaration.hpp"
#include "QuellmarkCore/install/ReplacementPolicy.hpp"
#include "QuellmarkCore/install/SparkleKeyRotation.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/installer/Installer.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"
#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"
#include "QuellmarkCore/scanning/ScanFolders.hpp"
#include "QuellmarkCore/scanning/StoreDiskApplications.hpp"
#include "QuellmarkCore/scanning/coordinator/InstallRescanner.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark {

namespace fs = std::filesystem;
using Deps = UpdateEngineDependencies;

struct AppEnvironment::EngineLink {
    std::mutex mutex;
    UpdateEngine* engine = nullptr;
};

namespace {

/// A service this environment was made without: the operation fails the item with this error.
[[noreturn]] void noService(std::string_view service) {
    Log::engine().error("the engine asked for the {}, which this environment was made without",
                        service);
    throw std::runtime_error(fmt::format("Quellmark was started without its {}", service));
}

/// A check put to the signing and assessment tools, under a watch whose limits are sized to
/// `sizedTo`; the watch's overrun or the item's stop ends it.
template <class Check>
auto watchedCheck(std::vector<fs::path> sizedTo, const Deps::Run& run, Check check) {
    return ChildProcessWatch::untilStopped(
        TaskPool::shared(), std::move(sizedTo), run.stop,
        [check = std::move(check)](ChildProcessWatch& watch) {
            return check(SignatureTools::over(MacTools::live(), {}, &watch));
        });
}

/// The tools for a check without a time limit of its own: the item's stop reaches them.
SignatureTools unwatchedTools(const Deps::Run& run) {
    return SignatureTools::over(MacTools::live(), run.stop);
}

/// Runs `job` on the main queue, or at once without one.
void onMain(const std::shared_ptr<MainQueue>& queue, std::function<void()> job) {
    if (queue) {
        queue->post(std::move(job));
    } else {
        job();
    }
}

/// Hands `path` to the shell's `show` on the main queue; without it, logs that nothing was shown.
void showOnMain(const std::shared_ptr<MainQueue>& queue,
                const std::function<void(const fs::path&)>& show, const fs::path& path,
                std::string_view what) {
    if (!show) {
        Log::engine().error("nothing on this desktop {} {}", what, path.string());
        return;
    }
    onMain(queue, [show, path] { show(path); });
}

}  // namespace

AppEnvironment::~AppEnvironment() {
    // The rescanner stops reading the engine before either goes; the engine then stops its
    // items (their last mutations no longer reach a rescanner) before the services go.
    if (engineLink_) {
        std::lock_guard lock(engineLink_->mutex);
        engineLink_->engine = nullptr;
    }
    installRescanner_.reset();
    engine_.reset();
}

UpdateEngine& AppEnvironment::engine() {
    if (!engine_) {
        auto deps = makeEngineDependencies();
        engine_ = std::make_unique<UpdateEngine>(std::move(deps), 3, 5.0, 1800.0);
        std::lock_guard lock(engineLink_->mutex);
        engineLink_->engine = engine_.get();
    }
    return *engine_;
}

void AppEnvironment::forgetVendor(const std::string& id) {
    if (vendorInstallers_.erase(id) > 0) {
        vendorInstallersChanged_.emit();
    }
}

void AppEnvironment::rememberVendor(const std::string& id, const fs::path& payload,
                                    bool openedInstaller, const std::optional<std::string>& mark) {
    vendorInstallers_[id] = payload;
    vendorInstallersChanged_.emit();
    if (!latestScan_) {
        return;
    }
    for (const auto& status : latestScan_->statuses) {
        if (status.app.id != id) {
            continue;
        }
        if (!status.update) {
            return;
        }
        KnownAttention known;
        known.attention = UpdateAttention::needsVendorInstaller;
        known.version = status.update->release.latestVersion;
        known.openedInstaller = openedInstaller;
        known.bundleMark = mark;
        preferenceWriter_->write(
            [id, known](UpdatePreferences& preferences) { preferences.knownAttention[id] = known; });
        return;
    }
}

UpdateEngineDependencies AppEnvironment::makeEngineDependencies() {
    Deps deps;
    const fs::path preferences = preferencesFile();
    const fs::path staging = support_ / "Staging";
    const fs::path work = support_ / "Work";
    const auto downloader = services_.downloader;
    const auto installer = services_.installer;
    const auto trustingInstaller = services_.trustingInstaller;
    const auto scanner = services_.scanner;
    const auto floors = services_.appleSiliconFloors;
    const auto session = session_ ? session_ : HTTPSession::shared();
    const auto clock = clock_;
    const auto mainQueue = shell_.mainQueue;
    const std::weak_ptr<AppEnvironment> self = weak_from_this();
    const auto load = [preferences] { return UpdatePreferences::load(preferences); };

    // --- Running applications and quitting (the application's id is its bundle identifier) ---
    deps.isRunning = [](const InstalledApp& app) {
        return !running_applications::withBundleIdentifier(app.id).empty();
    };
    deps.quit = [clock](const InstalledApp& app, const Deps::Run& run) {
        return engine_operations::quitApplication(app.id, false, *clock, run.stop);
    };
    deps.needsAdmin = [](const InstalledApp& app) {
        return AttentionRules{}.requiresAdministrator(app);
    };

    // --- Download, unpacking, classification ---
    deps.download = [downloader](const AvailableUpdate& update, Deps::Progress progress,
                                 const Deps::Run& run) {
        if (!downloader) {
            noService("downloader");
        }
        return downloader->fetch(update, std::move(progress), run.stop, run.runPause);
    };
    deps.extract = [work](const fs::path& archive, const InstalledApp& app, const Deps::Run& run) {
        const fs::path folder = work / FilesystemKey::component(app.id);
        ExtractCancellationFlag flag;
        std::stop_callback cancel(run.stop, [&flag] { flag.cancel(); });
        Extractor::Options options;
        options.readBundle = live_reading::installer().bundle;
        return engine_operations::offPool([&] {
            return Extractor::extractApp(archive, folder, app.id, &app, options, flag.test());
        });
    };
    deps.classify = [](const fs::path& payload, const std::string& expected) {
        return Payload::classify(payload, expected, live_reading::installer().payload);
    };

    // --- Trust, under time limits ---
    deps.decideTrust = [load](const fs::path& installed, const fs::path& incoming,
                              const Deps::Run& run) {
        // Kept by the check itself: a stopped check may finish after this call returned.
        const auto read = std::make_shared<const UpdatePreferences>(load());
        return watchedCheck({installed, incoming}, run, [=](const SignatureTools& tools) {
            return ReplacementPolicy::decide(
                tools, installed, incoming, {read->trustedIdentities, read->observedIdentities},
                [](const fs::path& bundle) -> std::optional<std::string> {
                    auto app = live_reading::application(bundle);
                    return app ? std::optional<std::string>(app->bundleID) : std::nullopt;
                });
        });
    };
    deps.decidePackageTrust = [](const fs::path& installed, const fs::path& package,
                                 const Deps::Run& run) {
        return watchedCheck({installed}, run, [=](const SignatureTools& tools) {
            return TrustPolicy::packageDecision(tools, installed, package);
        });
    };
    deps.installedTeamID = [](const fs::path& bundle,
                              const Deps::Run& run) -> std::optional<std::string> {
        const auto state = engine_operations::offPool(
            [&] { return TrustPolicy::systemState(unwatchedTools(run), bundle); });
        if (const auto* valid = std::get_if<SignatureState::Valid>(&state.value)) {
            return valid->teamID;
        }
        return std::nullopt;
    };
    deps.assessInstallerPackage = [](const fs::path& package, const Deps::Run& run) {
        return watchedCheck({}, run, [=](const SignatureTools& tools) {
            return TrustPolicy::passesGatekeeperInstaller(tools, package);
        });
    };
    deps.assessHandoffPayload = [](const fs::path& payload, const Deps::Run& run) {
        return watchedCheck({}, run, [=](const SignatureTools& tools) {
            return TrustPolicy::assessHandoffPayload(tools, payload);
        });
    };

    // --- Installing ---
    // The trusting installer only for a person's own decision to accept a changed identity.
    deps.installDirect = [installer, trustingInstaller](const fs::path& payload,
                                                        const InstalledApp& app,
                                                        const InstallIntent& intent,
                                                        const Deps::Run&) {
        const auto& chosen = intent.trustOverridden ? trustingInstaller : installer;
        if (!chosen) {
            noService("installer");
        }
        return engine_operations::offPool([&] {
            return chosen->install(payload, app, intent.isRollback, intent.acceptedIdentifier,
                                   *intent.stop);
        });
    };
    // No route to root exists on this system yet (neither the privileged installer nor the
    // password route): the batch is refused, never run unprivileged.
    deps.runPrivileged = [](const std::vector<PrivilegedBatchEntry>& entries,
                            const Deps::Run&) -> PrivilegedSwap::BatchReply {
        Log::engine().error("{} update(s) need administrator rights, and this system has no "
                            "route to them yet",
                            entries.size());
        throw PrivilegedSwapError::notAuthorized(
            "Quellmark cannot get administrator rights on this system yet");
    };
    deps.backupURL = [installer, clock](const InstalledApp& app) -> fs::path {
        if (!installer) {
            noService("installer");
        }
        return BackupStore(installer->config()).nextBackupURL(app.id, clock->now());
    };
    // The first-time notice is only for root work the privileged installer does, which is never
    // usable here: the password route itself then decides, so the answer is to go ahead.
    deps.confirmPasswordPrompt = [](int, const Deps::Run&) { return true; };
    if (auto ask = shell_.explainAdministratorPrompt) {
        deps.explainAdministratorPrompt = [ask](const std::vector<InstalledApp>& apps,
                                                const Deps::Run& run) { return ask(apps, run.stop); };
    } else {
        deps.explainAdministratorPrompt = &Deps::refuseAdministratorPrompt;
    }
    // A downloaded installer is shown in the file manager, never opened with the default
    // application.
    deps.openInstaller = [mainQueue, reveal = shell_.reveal](const fs::path& payload) {
        showOnMain(mainQueue, reveal, payload, "shows the vendor installer");
    };
    deps.readInstalled = [](const fs::path& bundle) { return live_reading::application(bundle); };
    deps.bundleMark = [](const fs::path& bundle) { return BundleMark::of(bundle); };
    deps.sameSignedCode = [](const fs::path& a, const fs::path& b, const Deps::Run& run) {
        return engine_operations::offPool(
            [&] { return TrustPolicy::sameSignedCode(unwatchedTools(run), a, b); });
    };
    deps.probeServedFile = [session](const Url& address, const Deps::Run& run) {
        Downloader::Probe probe;
        probe.session = session;
        probe.app = run.connectionApp;
        return Downloader::servedFile(address, probe, run.stop);
    };
    deps.relaunch = [mainQueue, open = shell_.open](const InstalledApp& app) {
        showOnMain(mainQueue, open, app.path.filePath(), "reopens");
    };
    deps.friendlyError = [](const Deps::Error& error) { return FailureText::friendly(error); };

    // --- What the engine asks to be remembered ---
    // The engine's pool thread writes through the file's one writer, which keeps a change it
    // could not write and writes it again.
    const auto writer = preferenceWriter_;
    deps.recordSatisfied = [writer](const std::string& id, const SatisfiedRelease& release) {
        writer->writeNow([id, release](UpdatePreferences& read) { read.recordInstalled(id, release); });
    };
    deps.rememberVendorPayload = [self, mainQueue](const std::string& id, const fs::path& payload,
                                                   const std::optional<std::string>& mark) {
        onMain(mainQueue, [self, id, payload, mark] {
            if (const auto held = self.lock()) {
                held->rememberVendor(id, payload, true, mark);
            }
        });
    };
    deps.rememberVendorVerdict = [self, mainQueue](const std::string& id, const fs::path& payload) {
        onMain(mainQueue, [self, id, payload] {
            if (const auto held = self.lock()) {
                held->rememberVendor(id, payload, false, std::nullopt);
            }
        });
    };
    deps.rememberRefusal = [writer](const std::string& id, const RefusedRelease& refusal) {
        writer->writeNow([id, refusal](UpdatePreferences& read) { read.remember(refusal, id); });
    };
    deps.appleSiliconFloor = [floors](const std::string& id) -> std::optional<std::string> {
        return floors ? floors->floor(id) : std::nullopt;
    };

    // --- Landed installs: the scanner hears of them, and one paced rescan follows ---
    // One link and one rescanner for the environment, however often the record is made.
    if (!engineLink_) {
        engineLink_ = std::make_shared<EngineLink>();
    }
    if (scanner && !installRescanner_) {
        InstallRescanner::Collaborators rescans;
        rescans.engineStates = [link = engineLink_] {
            std::lock_guard lock(link->mutex);
            return link->engine ? link->engine->states() : AppUpdateStates{};
        };
        rescans.rescanChanged = [scanner, self, mainQueue](const std::set<std::string>& ids) {
            auto result = std::make_shared<const ScanResult>(scanner->refreshChanged(ids, false, true));
            onMain(mainQueue, [self, result] {
                if (const auto held = self.lock()) {
                    held->noteScan(result);  // an older revision than the latest is dropped
                }
            });
        };
        installRescanner_ = std::make_shared<InstallRescanner>(clock, std::move(rescans));
    }
    deps.noteMutation = [scanner, rescanner = std::weak_ptr<InstallRescanner>(installRescanner_)](
                            const std::set<std::string>& ids, const Deps::Run&) {
        if (!scanner) {
            return;
        }
        scanner->noteMutation(ids);
        if (const auto held = rescanner.lock()) {
            held->landed(ids);
        }
    };

    // Dates that are stored (when a refusal was judged) come from the environment's clock.
    deps.wallClock = [clock] { return clock->now(); };

    // --- Payload clean-up ---
    deps.discardPayload = [staging, work, support = support_](const std::string& id) {
        PayloadSweep::discard(id, {staging, work}, support);
    };
    deps.releaseDiskImages = [staging, work](const std::string& id) {
        // Lent images settle for a while before they are detached: the engine does not wait.
        TaskPool::shared().submit([key = FilesystemKey::component(id), staging,
                                   work](std::stop_token) {
            DiskImageMounts::releaseLanded(key, staging, work, DiskImageMounts::landingSettle,
                                           DiskImageTool::standardRun(), diskImageSleep);
        });
    };
    deps.keepDownload = [load](const DownloadedArtifact&, const AvailableUpdate&) {
        return engine_operations::keepDownload(load());
    };
    // The shared downloads folder cannot be read or offered to here yet: the update is
    // downloaded on its own, and a set folder is logged as not used.
    deps.sharedDownload = [load](const AvailableUpdate& update, const Deps::Progress&,
                                 const Deps::Run&) -> std::optional<DownloadedArtifact> {
        if (!load().sharedDownloadsFolder.empty()) {
            Log::engine().error("shared folder for {}: not available on this system yet",
                                update.app.id);
        }
        return std::nullopt;
    };
    deps.shareDownload = [load](const DownloadedArtifact&, const AvailableUpdate& update) {
        if (!load().sharedDownloadsFolder.empty()) {
            Log::engine().error("could not hold {} for the shared folder: not available on this "
                                "system yet",
                                update.app.id);
        }
    };

    // --- Further checks ---
    deps.explainAssessmentRefusal = [](const fs::path& installed, const fs::path& payload,
                                       const Deps::Run& run) {
        return engine_operations::offPool([&] {
            return AllowedSources::explainRefusal(unwatchedTools(run), installed, payload);
        });
    };
    deps.verifyInstallerApp = [](const fs::path& installed, const fs::path& installerApp,
                                 const Deps::Run& run) {
        return engine_operations::offPool([&] {
            return TrustPolicy::verifiesInstallerApp(unwatchedTools(run), installed, installerApp);
        });
    };
    deps.liveHelper = [](const fs::path& installed, const fs::path& incoming,
                         const Deps::Run& run) {
        return engine_operations::offPool([&] {
            return PrivilegedHelperDeclaration::live(
                installed, incoming,
                [](const std::string& label) { return LaunchdSystemDomain::hasBlessedJob(label); },
                [&run](const std::string& label) {
                    return LaunchdSystemDomain::knows(label, MacTools::live(), run.stop);
                });
        });
    };
    deps.decideIdentifierChange = [](const fs::path& installed, const fs::path& payload,
                                     const Deps::Run& run) {
        return engine_operations::offPool([&] {
            return TrustPolicy::identifierChange(unwatchedTools(run), installed, payload);
        });
    };
    deps.proveKeyRotation = [](const AvailableUpdate& update, const fs::path& payload,
                               const fs::path& archive, const Deps::Run& run) {
        const SparkleKeyRotation::Claim claim{update.app.path.filePath(),
                                              update.app.sparklePublicEDKey,
                                              update.release.edSignature};
        return watchedCheck({claim.installedBundle, payload}, run,
                            [=](const SignatureTools& tools) {
                                return SparkleKeyRotation::proves(tools, claim, payload, archive);
                            });
    };
    deps.adoptIdentifier = [writer](const std::string& from, const std::string& to) {
        writer->writeNow([from, to](UpdatePreferences& read) { read.adoptIdentifier(from, to); });
    };
    deps.scanLocations = [load] {
        return ScanFolders::list(paths::home(), load().customScanDirectories,
                                 StoreDiskApplications::onThisMac());
    };
    // The privileged installer does not exist here, so no root work runs in it.
    deps.rootWorkRunsInInstaller = [] { return false; };
    deps.readFolder = [](const fs::path& folder) { return app_folder_kind::read(folder); };
    // An app's own waiting installer jobs are launchd jobs, which this system does not have.
    deps.stopAppsOwnInstaller = [](const InstalledApp&, const Deps::Run&) {};
    deps.oneAppAtATime = [load] { return load().oneAppAtATime; };
    // A process table cannot tell a menu-bar-only app from another.
    deps.runsInMenuBar = [](const InstalledApp&, const Deps::Run&) { return false; };
    deps.forceQuit = [clock](const InstalledApp& app, const Deps::Run& run) {
        return engine_operations::quitApplication(app.id, true, *clock, run.stop);
    };
    deps.alwaysForceQuits = [load](const InstalledApp& app) {
        return load().alwaysForceQuits(app.id);
    };
    deps.runningProcesses = [](const InstalledApp& app, const Deps::Run&) {
        return engine_operations::processes(app.id);
    };
    deps.scheduledStartRefusal = [load] { return engine_operations::scheduledStartRefusal(load()); };
    // The security results are not built; the start refusal above already holds every
    // unattended start, and this one refuses the same way should that ever change alone.
    deps.scheduledUpdateStartRefusal = [load](const AvailableUpdate&) {
        return engine_operations::scheduledStartRefusal(load());
    };
    deps.reviewsInstallerPackages = [load] { return load().openPackagesForReview; };
    // No package viewer exists here: the package is shown in the file manager for review.
    deps.openPackageForReview = [mainQueue, reveal = shell_.reveal](const fs::path& package) {
        showOnMain(mainQueue, reveal, package, "shows the package for review");
    };
    return deps;
}

}  // namespace quellmark
