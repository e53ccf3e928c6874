// The engine's dependency record as the live environment binds it: nothing left unset, the
// operations this system cannot do yet refusing with their reason, the preference writes, the
// desktop hand-offs on the main queue, blocking work that lets the pool go on, quitting real
// processes, and one update taken end to end by the engine `live()` makes over a machine tree in
// a temporary folder (the download served over loopback HTTPS, the signing tools faked).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/environment/EngineOperations.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwapError.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/MainQueue.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/FixedDiskSpace.hpp"
#include "tests/support/SleepingChild.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::BundleBuilder;
using testing::FakeMacTools;
using testing::TestCertificateAuthority;
using testing::TestHttpServer;

constexpr const char* kEngineTeam = "ABCDE12345";

std::string engineDepsFileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

BundleBuilder editorBundle(const std::string& id, const std::string& version) {
    return BundleBuilder("Editor").info({{"CFBundleIdentifier", id},
                                         {"CFBundleName", "Editor"},
                                         {"CFBundleExecutable", "Editor"},
                                         {"CFBundleShortVersionString", version},
                                         {"CFBundleVersion", version}});
}

/// A machine tree in a temporary folder, faked signing tools in it, and the environment `live()`
/// makes over it with a session that reaches the loopback server as "example.com".
class LiveEngine : public ::testing::Test {
  protected:
    testing::TempDir root;
    TestHttpServer server{TestCertificateAuthority::shared()};
    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    std::vector<fs::path> revealed;
    std::vector<fs::path> opened;
    std::unique_ptr<FakeMacTools> mac;
    std::shared_ptr<AppEnvironment> environment;

    LiveEngine() {
        paths::setRootForTesting(root.path());
        mac = std::make_unique<FakeMacTools>(root.path());
    }
    ~LiveEngine() override {
        environment.reset();
        paths::setRootForTesting(std::nullopt);
    }

    std::shared_ptr<HTTPSession> loopbackSession() const {
        HTTPSession::Configuration configuration;
        configuration.extraCertificateAuthorities = TestCertificateAuthority::shared().caFile();
        configuration.connectTo = {testing::connectToFor("example.com", server)};
        return std::make_shared<HTTPSession>(configuration);
    }

    AppEnvironment& live(AppEnvironment::Shell shell = {}) {
        shell.mainQueue = queue;
        if (!shell.reveal) {
            shell.reveal = [this](const fs::path& path) { revealed.push_back(path); };
        }
        if (!shell.open) {
            shell.open = [this](const fs::path& path) { opened.push_back(path); };
        }
        AppEnvironment::Configuration configuration;
        configuration.session = loopbackSession();
        configuration.diskSpace = std::make_shared<testing::FixedDiskSpace>(testing::kRoomyDiskBytes);
        environment = AppEnvironment::live(std::move(shell), configuration);
        return *environment;
    }

    void setPreferences(const std::function<void(UpdatePreferences&)>& change) {
        UpdatePreferences::update(AppPaths::preferences(), change);
    }

    /// Builds the editor at `version`, zipped, and serves it as "/Editor-<version>.zip".
    fs::path servedEditorArchive(const std::string& id, const std::string& version) {
        const std::string name = "Editor-" + version + ".zip";
        const auto archive = ArchiveBuilder()
                                 .tree(editorBundle(id, version).build(root / "release"), "Editor.app")
                                 .write(root / name);
        server.get("/" + name)
            .header("Content-Type", "application/zip")
            .body(engineDepsFileText(archive));
        return archive;
    }

    /// Runs `update` through the live environment's engine and returns its terminal state.
    AppUpdateState endOfUpdate(const AvailableUpdate& update) {
        auto& engine = environment->engine();
        auto stream = engine.stateStream();
        if (engine.enqueue({update}, EnginePolicy::interactive()) !=
            std::set<std::string>{update.app.id}) {
            ADD_FAILURE() << update.app.id << " was not enqueued";
            return {};
        }
        while (auto states = stream.next()) {
            const auto found = states->find(update.app.id);
            if (found != states->end() && found->second.isTerminal()) {
                return found->second;
            }
        }
        return {};
    }
};

TEST_F(LiveEngine, TheRecordLeavesNothingUnsetAndWhatCannotBeDoneHereRefusesWithItsReason) {
    auto& env = live();
    auto deps = env.makeEngineDependencies();
    EXPECT_TRUE(deps.missingOperations().empty());
    EXPECT_TRUE(deps.person->opensPackagesForReview());
    EngineRunContext run;
    const InstalledApp app{};

    // Root work: no route to administrator rights exists, so the batch is refused.
    try {
        deps.install->runPrivileged({}, run);
        ADD_FAILURE() << "a privileged batch ran";
    } catch (const PrivilegedSwapError& error) {
        EXPECT_EQ(error.kind(), PrivilegedSwapErrorKind::notAuthorized);
    }
    EXPECT_FALSE(deps.install->rootWorkRunsInInstaller());
    EXPECT_TRUE(deps.person->confirmPasswordPrompt(2, run));
    // Nobody answers the explanation: declined.
    EXPECT_FALSE(deps.person->explainAdministratorPrompt({app}, run));
    EXPECT_FALSE(deps.person->runsInMenuBar(app, run));

    // Unattended starts: switched off says so; switched on is refused, since the battery,
    // power mode and network cannot be read here.
    AvailableUpdate update;
    ASSERT_TRUE(deps.remember->scheduledStartRefusal());
    EXPECT_EQ(deps.remember->scheduledStartRefusal()->skippedReason(),
              "Not started: automatic updates were switched off");
    setPreferences([](UpdatePreferences& p) { p.autoInstallEnabled = true; });
    ASSERT_TRUE(deps.remember->scheduledStartRefusal());
    EXPECT_EQ(deps.remember->scheduledStartRefusal()->skippedReason(),
              "Not started: Quellmark cannot check the battery, power mode and network here yet");
    EXPECT_EQ(deps.remember->scheduledUpdateStartRefusal(update), deps.remember->scheduledStartRefusal());

    // Keeping downloads: nothing while off; a failed outcome, never a silent none, while on.
    const DownloadedArtifact artifact(Url::fileUrl(root / "Editor.zip"), ArchiveFormat::zip, 1,
                                      "00", std::nullopt, false, std::nullopt);
    EXPECT_FALSE(deps.fetch->keepDownload(artifact, update));
    setPreferences([](UpdatePreferences& p) { p.keepDownloads = true; });
    const auto kept = deps.fetch->keepDownload(artifact, update);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind, KeptDownloadOutcome::Kind::failed);
    EXPECT_EQ(KeptDownloads::note(*kept),
              "Could not keep the download: keeping downloads is not available on this system yet");
    // The shared folder is not read: the update is downloaded on its own.
    setPreferences([](UpdatePreferences& p) { p.sharedDownloadsFolder = "/Shared/Updates"; });
    EXPECT_FALSE(deps.fetch->sharedDownload(update, {}, run));

    // The engine is made from the same record, with the environment.
    EXPECT_NO_THROW(env.engine());
}

TEST_F(LiveEngine, TheEngineExistsWithTheEnvironmentAndItsHoldersKeepItWithoutTheEnvironment) {
    live();
    // Made on this thread before anything could read it; a holder takes the engine itself.
    const std::shared_ptr<UpdateEngine> held = environment->sharedEngine();
    ASSERT_TRUE(held);
    EXPECT_EQ(held.get(), &environment->engine());
    auto stream = held->stateStream();

    // The environment goes (as on the main thread at the end); the engine its holder kept still
    // answers and takes work, and its own end stops what it started.
    const std::weak_ptr<AppEnvironment> gone = environment;
    environment.reset();
    EXPECT_TRUE(gone.expired());
    held->runPause()->pause();
    InstalledApp app;
    app.id = "com.example.editor";
    app.bundleID = app.id;
    app.path = Url::fileUrl(root.path() / "Applications/Editor.app");
    RemoteRelease release;
    release.latestVersion = "2.0";
    release.downloadURL = Url::parse("https://example.com/Editor.zip");
    const AvailableUpdate update(app, UpdateChannel::curated, release);
    EXPECT_EQ(held->enqueue({update}, EnginePolicy::interactive()),
              std::set<std::string>{update.app.id});
    EXPECT_EQ(held->states().at(update.app.id), AppUpdateState::queued(1));
    EXPECT_TRUE(stream.next().has_value());
}

TEST_F(LiveEngine, PromptsAndDesktopHandOffsGoThroughTheShellOnTheMainQueue) {
    std::vector<std::size_t> asked;
    AppEnvironment::Shell shell;
    shell.explainAdministratorPrompt = [&](const std::vector<InstalledApp>& apps,
                                           std::stop_token) {
        asked.push_back(apps.size());
        return true;
    };
    auto deps = live(std::move(shell)).makeEngineDependencies();
    EngineRunContext run;
    EXPECT_TRUE(deps.person->explainAdministratorPrompt({InstalledApp{}, InstalledApp{}}, run));
    EXPECT_EQ(asked, std::vector<std::size_t>{2});
    // Once the person accepted the notice, the dialog comes without it.
    setPreferences([](UpdatePreferences& p) { p.administratorPromptNoticeAccepted = true; });
    EXPECT_TRUE(deps.person->explainAdministratorPrompt({InstalledApp{}}, run));
    EXPECT_EQ(asked, std::vector<std::size_t>{2});

    InstalledApp app;
    app.path = Url::fileUrl(root / "Applications/Editor.app");
    deps.person->openPackageForReview(root / "Staging/x/Setup.pkg");
    deps.person->openInstaller(root / "Work/x/Installer.app");
    deps.person->relaunch(app);
    // Nothing happens off the main queue.
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(opened.empty());
    queue->runUntilIdle();
    // Downloaded files are shown in the file manager, never opened; the app reopens.
    EXPECT_EQ(revealed, (std::vector<fs::path>{root / "Staging/x/Setup.pkg",
                                               root / "Work/x/Installer.app"}));
    EXPECT_EQ(opened, std::vector<fs::path>{root / "Applications/Editor.app"});
}

TEST_F(LiveEngine, PreferenceWritesTheEngineAsksForLandInThePreferencesFile) {
    auto deps = live().makeEngineDependencies();
    RefusedRelease refused;
    refused.version = "2.0";
    deps.remember->rememberRefusal("com.example.editor", refused);
    deps.remember->recordSatisfied("com.example.editor", SatisfiedRelease::made("3.1", "310"));
    setPreferences([](UpdatePreferences& p) { p.setAlwaysForceQuits(true, "com.example.old"); });
    deps.remember->adoptIdentifier("com.example.old", "com.example.editor");

    const auto read = UpdatePreferences::load(AppPaths::preferences());
    EXPECT_TRUE(read.refusedReleases.contains("com.example.editor"));
    EXPECT_EQ(read.satisfiedVersions.at("com.example.editor"), "3.1");
    EXPECT_EQ(read.satisfiedBuilds.at("com.example.editor").build, "310");
    InstalledApp app;
    app.id = "com.example.editor";
    EXPECT_TRUE(deps.remember->alwaysForceQuits(app));
    setPreferences([](UpdatePreferences& p) { p.oneAppAtATime = true; });
    EXPECT_TRUE(deps.remember->oneAppAtATime());
}

TEST_F(LiveEngine, AVendorInstallerIsRememberedOnTheMainQueueWithTheOfferedVersion) {
    auto& env = live();
    auto deps = env.makeEngineDependencies();
    ScanResult scan;
    scan.revision = 1;
    for (const std::string id : {"com.example.offered", "com.example.current"}) {
        ScanResult::StoredStatus row;
        row.app.id = id;
        row.kind = ScanResult::StoredStatus::Kind::upToDate;
        if (id == "com.example.offered") {
            AvailableUpdate update;
            update.app = row.app;
            update.release.latestVersion = "4.2";
            row.kind = ScanResult::StoredStatus::Kind::updateAvailable;
            row.update = update;
        }
        scan.statuses.push_back(row);
    }
    ASSERT_TRUE(env.noteScan(scan));
    int changes = 0;
    auto heard = env.vendorInstallersChanged().connect([&] { ++changes; });

    deps.remember->rememberVendorPayload("com.example.offered", root / "Work/a/Setup.pkg", "mark-1");
    deps.remember->rememberVendorVerdict("com.example.current", root / "Work/b/Setup.pkg");
    deps.remember->rememberVendorVerdict("com.example.unknown", root / "Work/c/Setup.pkg");
    EXPECT_TRUE(env.vendorInstallers().empty());  // nothing off the main queue
    queue->runUntilIdle();

    EXPECT_EQ(changes, 3);
    EXPECT_EQ(env.vendorInstallers().size(), 3u);
    EXPECT_EQ(env.vendorInstallers().at("com.example.offered"), root / "Work/a/Setup.pkg");
    // Only the app the scan offers an update gets the known attention, for that version.
    env.preferenceWriter()->drain();  // written off the GUI thread
    const auto read = UpdatePreferences::load(AppPaths::preferences());
    ASSERT_EQ(read.knownAttention.size(), 1u);
    const auto& known = read.knownAttention.at("com.example.offered");
    EXPECT_EQ(known.attention, UpdateAttention::needsVendorInstaller);
    EXPECT_EQ(known.version, "4.2");
    EXPECT_TRUE(known.openedInstaller);
    EXPECT_EQ(known.bundleMark, "mark-1");
}

TEST(EngineBlockingWork, BlockingWorkLetsThePoolStartAnotherWorkerForQueuedWork) {
    // One worker: work queued behind a blocked body runs only because the body says it blocks.
    TaskPool pool(1);
    std::mutex mutex;
    std::condition_variable ran;
    bool secondRan = false;
    auto first = pool.submit([&](std::stop_token) {
        return engine_operations::offPool([&] {
            pool.submit([&](std::stop_token) {
                std::lock_guard lock(mutex);
                secondRan = true;
                ran.notify_all();
            });
            std::unique_lock lock(mutex);
            // Bounded only so that a broken test ends.
            return ran.wait_for(lock, std::chrono::minutes(1), [&] { return secondRan; });
        });
    });
    EXPECT_TRUE(first.wait());
}

TEST_F(LiveEngine, QuittingAsksEveryInstanceAndReportsWhetherNoneIsLeft) {
    auto clock = std::make_shared<ManualClock>();
    AppEnvironment::Shell shell;
    shell.clock = clock;
    auto deps = live(std::move(shell)).makeEngineDependencies();
    InstalledApp app;
    app.id = "com.example.Sleeper." + std::to_string(::getpid());
    EngineRunContext run;
    // Runs a quit on its own thread, moving the clock on whenever it waits between its checks.
    const auto driven = [&](auto quit) {
        auto answer = std::async(std::launch::async, quit);
        while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            if (clock->waitForSleepers(1, std::chrono::milliseconds(100))) {
                clock->advance(std::chrono::milliseconds(500));
            }
        }
        return answer.get();
    };
    const auto sleeperIn = [&](const fs::path& folder) {
        return testing::sleeperBundle(folder, "Sleeper", app.id, "Sleeper") /
               "Contents/MacOS/Sleeper";
    };
    EXPECT_FALSE(deps.person->isRunning(app));
    EXPECT_TRUE(deps.person->quit(app, run));  // nothing running: nothing left

    {
        testing::SleepingChild sleeper(sleeperIn(root / "Apps1"));
        EXPECT_TRUE(deps.person->isRunning(app));
        EXPECT_EQ(deps.person->runningProcesses(app, run), std::vector<std::int32_t>{sleeper.pid()});
        EXPECT_TRUE(driven([&] { return deps.person->quit(app, run); }));
        EXPECT_EQ(sleeper.wait(), SIGTERM);
    }
    {
        // It stays through every check of a polite quit; forcing ends it.
        testing::SleepingChild sleeper(sleeperIn(root / "Apps2"), {.holdsOffTerm = true});
        const auto start = clock->monotonicNow();
        EXPECT_FALSE(driven([&] { return deps.person->quit(app, run); }));
        EXPECT_GE(clock->monotonicNow() - start, std::chrono::seconds(10));
        EXPECT_TRUE(deps.person->isRunning(app));
        EXPECT_TRUE(driven([&] { return deps.person->forceQuit(app, run); }));
        EXPECT_EQ(sleeper.wait(), SIGKILL);
    }
    EXPECT_FALSE(deps.person->isRunning(app));
}

TEST_F(LiveEngine, OneUpdateIsDownloadedVerifiedAndSwappedByTheEngineLiveMakes) {
    const std::string id = "com.example.editor";
    const fs::path applications = paths::rooted("/Applications");
    const fs::path installed = editorBundle(id, "1.0").build(applications);
    // Every copy of the app (installed, unpacked, staged beside the installed one) is signed by
    // the same team and accepted by the assessment, which names the item it was given.
    mac->signedCode(root / "*Editor.app", {.identifier = id, .team = kEngineTeam});
    mac->when(MacTool::spctl, "--assess --type execute*",
              {.script = "for item; do :; done\n"
                         "printf '%s: accepted\\nsource=Notarized Developer ID\\n' \"$item\" >&2\n"});

    const auto archive = servedEditorArchive(id, "2.0");

    auto& env = live();
    auto deps = env.makeEngineDependencies();
    const auto app = deps.unpack->readInstalled(installed);
    ASSERT_TRUE(app);
    AvailableUpdate update;
    update.app = *app;
    update.release.latestVersion = "2.0";
    update.release.downloadURL = *Url::parse("https://example.com/Editor-2.0.zip");
    update.release.sha256 = Downloader::sha256Hex(archive);

    const AppUpdateState last = endOfUpdate(update);
    EXPECT_EQ(last.kind, AppUpdateState::Kind::installed)
        << (last.kind == AppUpdateState::Kind::failed ? last.reason : std::string());
    EXPECT_EQ(deps.unpack->readInstalled(installed)->shortVersion, "2.0");
    EXPECT_EQ(server.requestsTo("GET", "/Editor-2.0.zip").size(), 1u);
}

TEST_F(LiveEngine, ARefusedUpdateLeavesNeitherItsDownloadNorItsUnpackedPayload) {
    const std::string id = "com.example.editor";
    const fs::path installed = editorBundle(id, "1.0").build(paths::rooted("/Applications"));
    mac->signedCode(root / "*Editor.app", {.identifier = id, .team = kEngineTeam});
    // The download unpacks to an older build than the installed one: refused while verifying.
    const auto archive = servedEditorArchive(id, "0.9");

    auto& env = live();
    const fs::path support = env.supportFolder();
    const auto app = env.makeEngineDependencies().unpack->readInstalled(installed);
    ASSERT_TRUE(app);
    AvailableUpdate update;
    update.app = *app;
    update.release.latestVersion = "2.0";
    update.release.downloadURL = *Url::parse("https://example.com/Editor-0.9.zip");
    update.release.sha256 = Downloader::sha256Hex(archive);

    const AppUpdateState last = endOfUpdate(update);
    ASSERT_EQ(last.kind, AppUpdateState::Kind::failed);
    EXPECT_EQ(server.requestsTo("GET", "/Editor-0.9.zip").size(), 1u);

    // The engine's end waits for the clean-up it started; nothing of the update is left.
    environment.reset();
    const auto key = FilesystemKey::component(id);
    EXPECT_FALSE(fs::exists(support / "Staging" / key));
    EXPECT_FALSE(fs::exists(support / "Work" / key));
    EXPECT_EQ(app->shortVersion, "1.0");
}

TEST_F(LiveEngine, OnlyThePersonsOverrideLetsAChangedSigningIdentityInstall) {
    const std::string id = "com.example.editor";
    const fs::path installed = editorBundle(id, "1.0").build(paths::rooted("/Applications"));
    const fs::path payload = editorBundle(id, "2.0").build(root / "Work/payload");
    // The installed copy is the old team's; every other copy of the app is a new team's.
    mac->signedCode(root / "*Editor.app", {.identifier = id, .team = "NEWTEAM123"});
    mac->signedCode(installed, {.identifier = id, .team = kEngineTeam});
    mac->when(MacTool::spctl, "--assess --type execute*",
              {.script = "for item; do :; done\n"
                         "printf '%s: accepted\\nsource=Notarized Developer ID\\n' \"$item\" >&2\n"});
    auto deps = live().makeEngineDependencies();
    const auto app = deps.unpack->readInstalled(installed);
    ASSERT_TRUE(app);
    EngineRunContext run;

    InstallIntent plain;
    const auto refused = deps.install->installDirect(payload, *app, plain, run);
    const auto* blocked = std::get_if<InstallResult::BlockedByIdentityChange>(&refused.value);
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->from, kEngineTeam);
    EXPECT_EQ(deps.unpack->readInstalled(installed)->shortVersion, "1.0");

    InstallIntent overridden;
    overridden.trustOverridden = true;
    const auto landed = deps.install->installDirect(payload, *app, overridden, run);
    EXPECT_TRUE(std::holds_alternative<InstallResult::Installed>(landed.value));
    EXPECT_EQ(deps.unpack->readInstalled(installed)->shortVersion, "2.0");
    // The backup is named by the regular installer whichever installer swapped.
    EXPECT_EQ(deps.install->backupURL(*app).parent_path().parent_path(), AppPaths::backups());
}

TEST(EngineOperations, UnattendedStartsReadQuietHoursBeforeTheUnreadMachine) {
    UpdatePreferences preferences;
    preferences.autoInstallEnabled = true;
    preferences.quietHoursEnabled = true;
    preferences.quietHoursStart = 22;
    preferences.quietHoursEnd = 7;
    const Calendar utc = Calendar::inZone("UTC");
    using Refusal = UnattendedRunPolicy::StartRefusal;
    EXPECT_EQ(engine_operations::scheduledStartRefusal(
                  preferences, dates::parseIso8601("2026-06-01T23:00:00Z").value(), utc),
              Refusal::machine(UnattendedRunPolicy::Refusal::quietHours()));
    EXPECT_EQ(engine_operations::scheduledStartRefusal(
                  preferences, dates::parseIso8601("2026-06-01T12:00:00Z").value(), utc),
              Refusal::machineUnread());
}

}  // namespace
}  // namespace quellmark
