// `AppEnvironment::live()`: the one place the core services are made, in a fixed order. The
// migration and the data folder come before any file in it is named; the resolver and the
// preferences before the scan coordinator that owns them; interrupted install transactions are
// settled before the environment (and with it any scan or update run) exists.

#include <chrono>
#include <cstdio>
#include <utility>

#include "QuellmarkCore/connections/StoredConnectionLog.hpp"
#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/AppMigration.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/environment/BuildSettings.hpp"
#include "QuellmarkCore/environment/LiveBundleReading.hpp"
#include "QuellmarkCore/environment/StartupLeftovers.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "QuellmarkCore/install/Payload.hpp"
#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/install/ReplacementPolicy.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/installer/Installer.hpp"
#include "QuellmarkCore/models/DevelopmentBuild.hpp"
#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/networking/GitHubAPIAllowance.hpp"
#include "QuellmarkCore/networking/GitHubTokenSetting.hpp"
#include "QuellmarkCore/networking/HTTPSession.hpp"
#include "QuellmarkCore/networking/KeychainGitHubTokenStore.hpp"
#include "QuellmarkCore/platform/MacTools.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/AppScanner.hpp"
#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"
#include "QuellmarkCore/scanning/ScanFolders.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"
#include "QuellmarkCore/scanning/StoreDiskApplications.hpp"
#include "QuellmarkCore/scanning/coordinator/AppScannerListing.hpp"
#include "QuellmarkCore/scanning/coordinator/ResolverResolving.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanProgressTracker.hpp"
#include "QuellmarkCore/scanning/resolver/StagedRolloutSightings.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/security/feeds/SecurityDataCache.hpp"
#include "QuellmarkCore/security/feeds/SecurityHTTPClient.hpp"
#include "QuellmarkCore/security/system/SystemUpdateChecker.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreOfferReader.hpp"
#include "QuellmarkCore/sources/appstore/AppStoreSource.hpp"
#include "QuellmarkCore/sources/curated/CuratedSigning.hpp"
#include "QuellmarkCore/sources/curated/SignedDocumentLoader.hpp"
#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateRegistry.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftAutoUpdateSource.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastsDocument.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleFeedRecovery.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kMainMaximumStaleAge{604'800};
constexpr std::int64_t kMinimumFreeBytes = 2'000'000'000;
constexpr double kRetryPause = 1.0;

std::vector<fs::path> scanFoldersOf(const UpdatePreferences& preferences) {
    return ScanFolders::list(paths::home(), preferences.customScanDirectories,
                             StoreDiskApplications::onThisMac());
}

/// Both installers' settings; `trusting` lets a changed signing identity through.
InstallerConfig installerConfig(const fs::path& preferencesFile, bool trusting) {
    InstallerConfig config;
    config.backupDirectory = AppPaths::backups();
    config.backupRetentionDays =
        [read = UpdatePreferences::backupRetentionReader(preferencesFile)]() -> std::optional<int> {
        const auto days = read();
        if (!days) {
            return std::nullopt;
        }
        return static_cast<int>(*days);
    };
    config.backupBudgetBytes = UpdatePreferences::backupBudgetReader(preferencesFile);
    config.backupFolder = [preferencesFile] {
        return UpdatePreferences::load(preferencesFile).backupFolder;
    };
    config.scanLocations = [preferencesFile] {
        return scanFoldersOf(UpdatePreferences::load(preferencesFile));
    };
    config.verifyReplacement = [preferencesFile, trusting](const fs::path& installed,
                                                           const fs::path& candidate,
                                                           ChildProcessWatch* watch) {
        const auto preferences = UpdatePreferences::load(preferencesFile);
        auto decision = ReplacementPolicy::decide(
            SignatureTools::over(MacTools::live(), {}, watch), installed, candidate,
            {preferences.trustedIdentities, preferences.observedIdentities},
            [](const fs::path& bundle) -> std::optional<std::string> {
                auto app = live_reading::application(bundle);
                return app ? std::optional<std::string>(app->bundleID) : std::nullopt;
            });
        if (trusting && std::holds_alternative<TrustDecision::IdentityChanged>(decision.value)) {
            decision.value = TrustDecision::Allowed{};
        }
        return decision;
    };
    config.landedCode = LandedCode::system(SignatureTools::over(MacTools::live()));
    config.isRunning = [](std::string_view bundleIdentifier) {
        return !running_applications::withBundleIdentifier(bundleIdentifier).empty();
    };
    config.verifyRestoredPayload = [](const fs::path& restored) {
        return TrustPolicy::gatekeeperAnswer(SignatureTools::over(MacTools::live()), restored) ==
               GatekeeperAnswer::accepted;
    };
    config.keepBackups = [preferencesFile] {
        return UpdatePreferences::load(preferencesFile).keepBackups;
    };
    config.verifyIdentifierChange = [](const fs::path& installed, const fs::path& candidate,
                                       ChildProcessWatch* watch) {
        return TrustPolicy::identifierChange(SignatureTools::over(MacTools::live(), {}, watch),
                                             installed, candidate);
    };
    return config;
}

/// The channel the person chose for one application, read from the file at each call; none
/// when no choice is recorded.
std::function<std::optional<SourceChannelPreference>(const std::string&)> ownChoiceReader(
    const fs::path& preferencesFile) {
    return [preferencesFile](const std::string& appID) -> std::optional<SourceChannelPreference> {
        const auto preferences = UpdatePreferences::load(preferencesFile);
        const auto found = preferences.sourceChannelPreferences.find(appID);
        if (found == preferences.sourceChannelPreferences.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

/// The application's own choice first; then beta wherever the person offers beta versions; else
/// stable. Read from the file at each call.
SparkleSource::PreferenceFor betaAwareReader(const fs::path& preferencesFile) {
    return [preferencesFile](const std::string& appID) {
        const auto preferences = UpdatePreferences::load(preferencesFile);
        if (const auto found = preferences.sourceChannelPreferences.find(appID);
            found != preferences.sourceChannelPreferences.end()) {
            return found->second;
        }
        return preferences.offerBetaVersions ? SourceChannelPreference::beta
                                             : SourceChannelPreference::stable;
    };
}

UpdateResolver::PreferenceReader preferenceReader(const fs::path& preferencesFile,
                                                  bool UpdatePreferences::*field) {
    return [preferencesFile, field] { return UpdatePreferences::load(preferencesFile).*field; };
}

/// Homebrew's public cask index for this Mac, with the casks the person disproved for an
/// application read from "preferences.json" at each call.
std::shared_ptr<HomebrewCaskSource> homebrewCasks(const std::shared_ptr<HTTPClient>& client,
                                                  const fs::path& preferencesFile,
                                                  const std::string& architecture,
                                                  const std::string& runningOS) {
    int major = 0;
    int minor = 0;
    std::sscanf(runningOS.c_str(), "%d.%d", &major, &minor);
    auto disproved = [preferencesFile](const std::string& appID) {
        const auto preferences = UpdatePreferences::load(preferencesFile);
        const auto found = preferences.disprovedCasks.find(appID);
        return found == preferences.disprovedCasks.end() ? std::set<std::string>{} : found->second;
    };
    return std::make_shared<HomebrewCaskSource>(
        client, *Url::parse(HomebrewCaskSource::kIndexAddress),
        HomebrewCaskSource::Platform::current(architecture, major, minor), kSharedLoadCacheLifetime,
        std::move(disproved));
}

/// "appcasts.json" by Homebrew cask; without the maker's service no document is fetched, and
/// without a usable key every one fetched is refused: the map is then empty.
SparkleFeedRecovery::AppcastsFunction appcastsMap(const std::shared_ptr<HTTPClient>& client,
                                                  const std::vector<std::uint8_t>& publicKey) {
    const auto base = BuildSettings::makerServiceBase();
    if (!base) {
        return [](std::stop_token) { return std::map<std::string, Url>{}; };
    }
    const auto document = base->appendingPathComponent("appcasts.json");
    SignedDocumentLoader<AppcastsDocument>::Settings settings;
    settings.client = client;
    settings.documentURL = document;
    settings.signatureURL = CuratedSigning::signatureURL(document);
    settings.publicKey = publicKey;
    settings.cacheLifetime = kSignedDocumentCacheLifetime;
    settings.failureLifetime = kSignedDocumentFailureLifetime;
    return AppcastsDocument::recoveryMap(
        std::make_shared<SignedDocumentLoader<AppcastsDocument>>(std::move(settings)));
}

}  // namespace

std::shared_ptr<AppEnvironment> AppEnvironment::live(Shell shell) {
    return live(std::move(shell), Configuration{});
}

std::shared_ptr<AppEnvironment> AppEnvironment::live(Shell shell, Configuration configuration) {
    std::vector<std::string> steps;
    const auto session = configuration.session ? configuration.session : HTTPSession::shared();

    // 1. The one-time migration and the data folder, before anything in it is named.
    const fs::path support = AppMigration::run();
    std::error_code ignored;
    fs::create_directories(support, ignored);
    // An earlier "Backups" folder becomes "Backups.noindex", merged without overwriting. The
    // moved copies need no unregistering here: no desktop index lists them as applications.
    backup_relocation::run(support);
    steps.emplace_back("migration");

    // 2. GitHub access: a token store only for a build with a stable signing identity.
    Services services;
    if (configuration.hasStableIdentity) {
        services.gitHubTokenStore = std::make_shared<KeychainGitHubTokenStore>();
    }
    services.gitHubAllowance = std::make_shared<GitHubAPIAllowance>(Clock::system());
    steps.emplace_back("github");

    // 3. The connection log every client reports to, over "connections.json"; then the main
    // HTTP client.
    services.connections = StoredConnectionLog::makeForProgram();
    services.connections->attach(AppPaths::connections());
    steps.emplace_back("connections");
    CachingHTTPClient::Options http;
    http.cacheDirectory = AppPaths::httpCache();
    http.session = session;
    http.maximumStaleAge = kMainMaximumStaleAge;
    if (auto store = services.gitHubTokenStore) {
        http.gitHubToken = [store] { return store->load(); };
    }
    http.gitHubAllowance = services.gitHubAllowance;
    http.route = ConnectionRoute::check();
    http.connections = services.connections;
    services.httpClient = std::make_shared<CachingHTTPClient>(std::move(http));
    steps.emplace_back("http");

    // 3a. The security checks' strict client and their feed cache in "Security/Fetched".
    services.securityClient = std::make_shared<SecurityHTTPClient>(SecurityHTTPClient::Options{
        .session = session,
        .maximumBytes = SecurityHTTPClient::kMaximumBytes,
        .gitHubAllowance = services.gitHubAllowance,
        .connections = services.connections,
    });
    SecurityDataCache::Options feeds;
    feeds.directory = AppPaths::securityFetched();
    feeds.client = services.securityClient;
    services.securityFeeds = std::make_shared<SecurityDataCache>(std::move(feeds));
    services.systemUpdates = SystemUpdateChecker::shared();
    steps.emplace_back("security");

    // 4. The running system and the channel reader over the settings file.
    const fs::path preferencesFile = AppPaths::preferences();
    const std::string runningOS = SystemRequirement::runningOS();
    const std::string architecture = UpdateResolver::builtFor();
    steps.emplace_back("system");

    // 5. The signed documents' key (none usable: empty, so every signature check fails), the
    // feed recovery, the Sparkle sources, the state files and the resolver over the sources
    // that exist.
    const auto publicKey = BuildSettings::makerPublicKey().value_or(std::vector<std::uint8_t>{});
    auto casks = homebrewCasks(services.httpClient, preferencesFile, architecture, runningOS);
    SparkleFeedRecovery recovery(appcastsMap(services.httpClient, publicKey), {}, casks);
    auto sparkle = std::make_shared<SparkleSource>(
        services.httpClient, runningOS, architecture, betaAwareReader(preferencesFile),
        std::move(recovery), ownChoiceReader(preferencesFile));
    steps.emplace_back("sources");
    services.appleSiliconFloors =
        std::make_shared<AppleSiliconFloors>(AppPaths::appleSiliconFloors());
    // Microsoft AutoUpdate's registrations, the user's file over the system's, read again only
    // when one of the two files changed.
    const auto microsoftRegistry = std::make_shared<MicrosoftAutoUpdateRegistryCache>(
        std::vector<fs::path>{MicrosoftAutoUpdateRegistry::systemPreferences(),
                              MicrosoftAutoUpdateRegistry::userPreferences()});
    auto microsoft = std::make_shared<MicrosoftAutoUpdateSource>(
        services.httpClient, [microsoftRegistry] { return microsoftRegistry->registry(); },
        runningOS, ownChoiceReader(preferencesFile));
    // The App Store: its lookup and pages, held against what this Mac's store agent offers.
    const auto offerReader =
        std::make_shared<const AppStoreOfferReader>(AppStoreOfferReader::live());
    AppStoreSource::Settings store;
    store.client = services.httpClient;
    store.region = AppStoreSource::localeRegion();
    store.runningOS = runningOS;
    store.architecture = architecture;
    store.lookupBase = *Url::parse(AppStoreSource::kLookupBase);
    store.readOffers = [offerReader](std::stop_token stop) { return offerReader->read(stop); };
    store.listCheckedAt = [offerReader] { return offerReader->lastCheck(); };
    store.isWrapped = [](const Url& bundle) { return AppScanner::isWrappedApp(bundle.filePath()); };
    UpdateResolver resolver;
    resolver.sources =
        ResolverSources::ordered(nullptr, sparkle, nullptr, microsoft, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, casks, nullptr);
    resolver.vendorPages = {casks};
    resolver.store = std::make_shared<AppStoreSource>(std::move(store));
    resolver.microsoftManaged = [microsoftRegistry](const InstalledApp& app) {
        return microsoftRegistry->registry().registration(app).has_value();
    };
    resolver.microsoftApplicationID =
        [microsoftRegistry](const InstalledApp& app) -> std::optional<std::string> {
        if (auto registration = microsoftRegistry->registry().registration(app)) {
            return registration->applicationID;
        }
        return std::nullopt;
    };
    resolver.microsoftChannel =
        [microsoftRegistry](const InstalledApp& app) -> std::optional<std::string> {
        if (auto registration = microsoftRegistry->registry().registration(app)) {
            return registration->channelName;
        }
        return std::nullopt;
    };
    resolver.architecture = architecture;
    resolver.homebrewForAppsItDidNotInstall =
        preferenceReader(preferencesFile, &UpdatePreferences::homebrewForAppsItDidNotInstall);
    resolver.homebrewAppsOnlyThroughHomebrew =
        preferenceReader(preferencesFile, &UpdatePreferences::homebrewAppsOnlyThroughHomebrew);
    resolver.crowdVersionsShown =
        preferenceReader(preferencesFile, &UpdatePreferences::showCrowdVersions);
    resolver.servedFileNames = [session, connections = services.connections](const Url& url,
                                                                             std::stop_token stop) {
        Downloader::Probe probe;
        probe.session = session;
        probe.connections = connections;
        return Downloader::servedFileNames(url, probe, std::move(stop));
    };
    resolver.appleSiliconFloors = services.appleSiliconFloors;
    resolver.stagedRolloutSightings = std::make_shared<StagedRolloutSightings>(
        AppPaths::stagedRolloutSightings(), Clock::system());
    services.resolver = std::make_shared<const UpdateResolver>(resolver);
    steps.emplace_back("resolver");

    // 6. One snapshot of the preferences, for the first scan folders and exclusions only.
    const auto snapshot = UpdatePreferences::load(preferencesFile);
    steps.emplace_back("preferences");

    // 8. The update history.
    services.history = std::make_shared<UpdateHistory>(AppPaths::history());
    // Bundle reading learns which copies the program installed itself from the history.
    DevelopmentBuild::quellmarkInstalls().set(
        [history = std::weak_ptr<UpdateHistory>(services.history)](std::string_view bundleID) {
            const auto held = history.lock();
            if (!held) {
                return false;
            }
            for (const auto& record : held->records(bundleID)) {
                if (record.isQuellmarkInstall()) {
                    return true;
                }
            }
            return false;
        });
    steps.emplace_back("history");

    // 9. The scanner.
    ScanCoordinator::Dependencies scan;
    scan.directories = scanFoldersOf(snapshot);
    for (const auto& path : snapshot.excludedScanDirectories) {
        scan.exclusions.emplace_back(path);
    }
    scan.resolver = std::make_shared<ResolverResolving>(std::move(resolver));
    scan.listing = std::make_shared<AppScannerListing>();
    scan.cacheFile = AppPaths::scanCache();
    scan.progress = std::make_shared<ScanProgressTracker>();
    scan.connections = services.connections;
    services.scanner = std::make_shared<ScanCoordinator>(std::move(scan));
    steps.emplace_back("scanner");

    // 10. The downloader.
    Downloader::Surroundings surroundings;
    surroundings.connections = services.connections;
    Installer::Files installerFiles;
    if (configuration.diskSpace) {
        surroundings.diskSpace = configuration.diskSpace;
        installerFiles.diskSpace = configuration.diskSpace;
    }
    services.downloader = std::make_shared<Downloader>(
        AppPaths::staging(), session, kMinimumFreeBytes, Downloader::SignatureReading{},
        Downloader::CachedSignature{}, kRetryPause, surroundings);
    steps.emplace_back("downloader");

    // 11. The two installers; then every interrupted transaction is settled from its journal.
    services.installer = std::make_shared<Installer>(installerConfig(preferencesFile, false),
                                                     live_reading::installer(), installerFiles);
    services.trustingInstaller = std::make_shared<Installer>(
        installerConfig(preferencesFile, true), live_reading::installer(), installerFiles);
    steps.emplace_back("installers");
    services.installer->recoverAllInterruptedTransactions();
    // Then the downloads and payloads of updates cut short, which no update owns before the
    // first one starts.
    startup_leftovers::remove(support, preferencesFile);
    steps.emplace_back("recovery");

    // 13. The environment itself.
    auto environment =
        make(support, std::move(services), std::move(shell), Rules::standard(), session);
    steps.emplace_back("environment");

    // Then what the environment is given after it exists.
    environment->appcastFetch =
        [client = environment->services().httpClient](
            const Url& url, std::stop_token stop) -> std::optional<std::vector<std::uint8_t>> {
        try {
            return client->get(url, std::move(stop));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    if (const auto& store = environment->services().gitHubTokenStore) {
        environment->gitHubToken =
            std::make_shared<GitHubTokenSetting>(store, environment->services().httpClient);
    }
    steps.emplace_back("configured");
    environment->steps_ = std::move(steps);
    return environment;
}

}  // namespace quellmark
