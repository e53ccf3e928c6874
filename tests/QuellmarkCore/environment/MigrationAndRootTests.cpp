// The first-launch migration in a machine tree of its own, the build's public-key rule, and the
// composition root built for real over a temporary platform root.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/AppMigration.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/environment/BuildSettings.hpp"
#include "QuellmarkCore/history/HistoryRecord.hpp"
#include "QuellmarkCore/history/UpdateHistory.hpp"
#include "QuellmarkCore/installer/InstallJournal.hpp"
#include "QuellmarkCore/models/DevelopmentBuild.hpp"
#include "QuellmarkCore/networking/CachingHTTPClient.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/security/feeds/SecurityDataCache.hpp"
#include "QuellmarkCore/sources/sparkle/SparkleSource.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

class MigrationTest : public ::testing::Test {
  protected:
    void SetUp() override { paths::setRootForTesting(dir.path()); }
    void TearDown() override { paths::setRootForTesting(std::nullopt); }

    fs::path earlier() const { return AppMigration::earlierFolder(); }
    fs::path support() const { return AppPaths::supportDirectory(); }
    void writeEarlier(const std::string& relative, const std::string& text) const {
        fs::create_directories((earlier() / relative).parent_path());
        std::ofstream(earlier() / relative) << text;
    }
    static std::string readText(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing::TempDir dir;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::atFile(dir / "ours.json");
    fs::path earlierDefaults = dir / "earlier-defaults.json";
};

TEST_F(MigrationTest, AFreshAccountGetsTheFolderAndTheMarkerWithNothingToCarry) {
    const auto folder = AppMigration::run(*defaults, earlierDefaults);
    EXPECT_EQ(folder, support());
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(defaults->boolValue(AppMigration::markerKey));
    EXPECT_EQ(AppMigration::returningInstall(), false);
    EXPECT_FALSE(defaults->contains("hasOnboarded"));
    // The Homebrew password relay is settled at the same time.
    EXPECT_TRUE(defaults->boolValue(HomebrewPasswordRelay::settledKey));
}

TEST_F(MigrationTest, CarriesContentsAndSettingsOnceWithoutOverwritingOrFollowingLinks) {
    writeEarlier("preferences.json", "earlier");
    writeEarlier("history.json", "earlier history");
    writeEarlier("Backups/Editor.app/Contents/Info.plist", "plist");
    fs::create_symlink("/etc/passwd", earlier() / "outside");
    fs::create_directories(earlier() / "Linked");
    fs::create_directory_symlink("/etc", earlier() / "Linked" / "etc");
    fs::create_directories(support());
    std::ofstream(support() / "preferences.json") << "ours";

    std::ofstream(earlierDefaults) << nlohmann::json{
        {"hasOnboarded", true},
        {"groupBySource", 3},
        {"keepRunningInMenuBar", true},
        {"notCarried", true}}.dump();
    defaults->setBool("keepRunningInMenuBar", false);

    AppMigration::run(*defaults, earlierDefaults);

    EXPECT_EQ(readText(support() / "preferences.json"), "ours");
    EXPECT_EQ(readText(support() / "history.json"), "earlier history");
    EXPECT_EQ(readText(support() / "Backups/Editor.app/Contents/Info.plist"), "plist");
    ASSERT_TRUE(fs::is_symlink(support() / "outside"));
    EXPECT_EQ(fs::read_symlink(support() / "outside"), "/etc/passwd");
    ASSERT_TRUE(fs::is_symlink(support() / "Linked" / "etc"));
    EXPECT_TRUE(fs::exists(earlier() / "history.json"));

    EXPECT_EQ(defaults->value("hasOnboarded"), true);
    EXPECT_EQ(defaults->value("groupBySource"), 3);
    EXPECT_EQ(defaults->value("keepRunningInMenuBar"), false);  // ours wins
    EXPECT_FALSE(defaults->contains("notCarried"));
    EXPECT_EQ(AppMigration::returningInstall(), true);

    // A second launch carries nothing again, even after the earlier folder changed.
    fs::remove(support() / "history.json");
    writeEarlier("new.json", "later");
    AppMigration::run(*defaults, earlierDefaults);
    EXPECT_FALSE(fs::exists(support() / "history.json"));
    EXPECT_FALSE(fs::exists(support() / "new.json"));
}

TEST_F(MigrationTest, AnUnreadableEarlierDefaultsFileStillSetsTheMarker) {
    std::ofstream(earlierDefaults) << "[not an object";
    AppMigration::run(*defaults, earlierDefaults);
    EXPECT_TRUE(defaults->boolValue(AppMigration::markerKey));
    EXPECT_FALSE(defaults->contains("hasOnboarded"));
    EXPECT_EQ(readText(earlierDefaults), "[not an object");
}

TEST(BuildSettingsKey, AnEmptyOrMalformedKeyIsNoKey) {
    EXPECT_EQ(BuildSettings::makerPublicKey(""), std::nullopt);
    EXPECT_EQ(BuildSettings::makerPublicKey("not base64!"), std::nullopt);
    EXPECT_EQ(BuildSettings::makerPublicKey("AAAA"), std::nullopt);  // 3 bytes
    const auto key = BuildSettings::makerPublicKey("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32U);
    // The tree names no key: the default build refuses every signed document.
    EXPECT_EQ(BuildSettings::makerPublicKey(), std::nullopt);
}

/// A whole machine tree in a temporary folder, for `live()`.
class CompositionRoot : public ::testing::Test {
  protected:
    testing::TempDir root;
    CompositionRoot() { paths::setRootForTesting(root.path()); }
    ~CompositionRoot() override { paths::setRootForTesting(std::nullopt); }
};

TEST_F(CompositionRoot, BuildsEachServiceOnceInOrderAndSettlesJournalsFirst) {
    // A journal an earlier crash left, naming places that do not exist: settled (removed).
    const auto journalFile = InstallJournal::file(AppPaths::backups(), "com.example.editor");
    fs::create_directories(journalFile.parent_path());
    InstallJournal::write(
        InstallJournal{(root / "Applications/Editor.app").string(),
                       (root / "aside/Editor.app").string(), (root / "staged/Editor.app").string(),
                       "com.example.editor", false},
        journalFile);
    ASSERT_TRUE(fs::exists(journalFile));
    // A backups folder of an earlier version, under its old name.
    const auto legacyBackups = AppPaths::supportDirectory() / "Backups";
    fs::create_directories(legacyBackups / "Editor");
    std::ofstream(legacyBackups / "Editor" / "note.txt") << "kept";

    int labelsSet = 0;
    AppEnvironment::Shell shell;
    shell.setDockLabel = [&](const std::optional<std::string>&) { ++labelsSet; };
    const auto environment = AppEnvironment::live(shell);

    EXPECT_EQ(environment->constructionSteps(),
              (std::vector<std::string>{"migration", "github", "connections", "http", "security",
                                        "system", "sources", "resolver", "preferences", "history",
                                        "scanner", "downloader", "installers", "recovery",
                                        "environment", "configured"}));
    EXPECT_EQ(environment->supportFolder(), AppPaths::supportDirectory());
    EXPECT_TRUE(fs::is_directory(environment->supportFolder()));
    EXPECT_FALSE(fs::exists(journalFile));
    EXPECT_EQ(labelsSet, 1);
    EXPECT_FALSE(fs::exists(legacyBackups));
    EXPECT_TRUE(fs::exists(AppPaths::backups() / "Editor" / "note.txt"));

    const auto& services = environment->services();
    EXPECT_TRUE(services.scanner && services.downloader && services.installer &&
                services.trustingInstaller && services.history && services.httpClient &&
                services.gitHubAllowance);
    EXPECT_NE(services.installer, services.trustingInstaller);
    // The security checks' documents are kept in the security folder of the data folder.
    ASSERT_TRUE(services.securityClient && services.securityFeeds);
    EXPECT_EQ(
        services.securityFeeds->fileFor(*Url::parse("https://example.com/feed.json")).parent_path(),
        AppPaths::securityFetched());
    EXPECT_EQ(AppPaths::securityFetched(), AppPaths::supportDirectory() / "Security" / "Fetched");
    // Without a stable signing identity there is no token store.
    EXPECT_EQ(services.gitHubTokenStore, nullptr);
    EXPECT_EQ(environment->gitHubToken, nullptr);
    EXPECT_TRUE(environment->appcastFetch);

    // Bundle reading asks the history whether the program installed a copy itself.
    auto& installs = DevelopmentBuild::quellmarkInstalls();
    EXPECT_FALSE(installs.contains("com.example.editor"));
    const auto record = [](std::optional<bool> outside) {
        return HistoryRecord({.bundleID = "com.example.editor",
                              .appName = "Editor",
                              .fromVersion = "1.0",
                              .toVersion = "2.0",
                              .outcome = HistoryRecord::Outcome::installed(),
                              .channel = UpdateChannel::sparkle,
                              .madeOutsideQuellmark = outside});
    };
    services.history->append(record(true));
    EXPECT_FALSE(installs.contains("com.example.editor"));
    services.history->append(record(std::nullopt));
    EXPECT_TRUE(installs.contains("com.example.editor"));

    // Every operation the engine requires is bound: the engine is made once and kept.
    auto& engine = environment->engine();
    EXPECT_EQ(&environment->engine(), &engine);
}

TEST_F(CompositionRoot, ResolverAsksTheSparkleSourceInItsPlaceAndReadsSettingsAtEachCall) {
    const auto environment = AppEnvironment::live(AppEnvironment::Shell{});
    const auto& services = environment->services();
    ASSERT_TRUE(services.resolver);
    const UpdateResolver& resolver = *services.resolver;

    // Thirteen places; the Sparkle source (with feed recovery, over the main client) is second,
    // and the places whose sources the program does not have yet are named as absent.
    ASSERT_EQ(resolver.sources.size(), 13U);
    const auto sparkle = std::dynamic_pointer_cast<SparkleSource>(resolver.sources[1]);
    ASSERT_TRUE(sparkle);
    EXPECT_EQ(sparkle->client(), services.httpClient);
    EXPECT_TRUE(sparkle->recovery());
    EXPECT_EQ(resolver.firstSource(UpdateChannel::sparkle), sparkle);
    const auto absent = resolver.absentPieces();
    EXPECT_EQ(std::count(absent.begin(), absent.end(), "sparkle"), 0);
    EXPECT_EQ(std::count(absent.begin(), absent.end(), "github"), 1);
    EXPECT_EQ(resolver.architecture, UpdateResolver::builtFor());
    EXPECT_EQ(resolver.appleSiliconFloors, services.appleSiliconFloors);
    EXPECT_TRUE(resolver.stagedRolloutSightings);
    EXPECT_TRUE(resolver.servedFileNames);

    // The settings the resolver and the source read are read from the file at each call.
    EXPECT_TRUE(resolver.crowdVersionsShown());
    EXPECT_EQ(sparkle->preferenceFor("com.example.editor"), SourceChannelPreference::stable);
    EXPECT_EQ(sparkle->ownChoiceFor("com.example.editor"), std::nullopt);
    UpdatePreferences::update(AppPaths::preferences(), [](UpdatePreferences& preferences) {
        preferences.showCrowdVersions = false;
        preferences.homebrewAppsOnlyThroughHomebrew = true;
        preferences.offerBetaVersions = true;
        preferences.sourceChannelPreferences["com.example.pinned"] =
            SourceChannelPreference::stable;
    });
    EXPECT_FALSE(resolver.crowdVersionsShown());
    EXPECT_TRUE(resolver.homebrewAppsOnlyThroughHomebrew());
    EXPECT_EQ(sparkle->preferenceFor("com.example.editor"), SourceChannelPreference::beta);
    EXPECT_EQ(sparkle->preferenceFor("com.example.pinned"), SourceChannelPreference::stable);
    EXPECT_EQ(sparkle->ownChoiceFor("com.example.pinned"), SourceChannelPreference::stable);

    // An application with a feed reaches the Sparkle source: a feed that can only be read in the
    // clear is refused by it (no connection is made), so its report is a Sparkle failure rather
    // than nothing at all.
    InstalledApp app;
    app.id = app.bundleID = "com.example.editor";
    app.name = "Editor";
    app.path = Url::fileUrl(root.path() / "Applications/Editor.app");
    app.shortVersion = "1.0";
    app.sparkleFeedURL = Url::parse("http://127.0.0.1:1/appcast.xml");
    const auto resolution = resolver.resolveWithDiagnostics(app, {});
    const auto report = std::find_if(
        resolution.sourceReports.begin(), resolution.sourceReports.end(),
        [](const SourceReport& each) { return each.channel == UpdateChannel::sparkle; });
    ASSERT_NE(report, resolution.sourceReports.end());
    EXPECT_TRUE(std::holds_alternative<SourceReport::Outcome::Failed>(report->outcome.value));
    EXPECT_NE(
        std::find(resolution.failedSources.begin(), resolution.failedSources.end(), "sparkle"),
        resolution.failedSources.end());
}

TEST(BuildSettingsKey, MakerServiceIsAnHttpsAddressOrNone) {
    EXPECT_EQ(BuildSettings::makerServiceBase(), std::nullopt);
    const auto base = BuildSettings::makerServiceBase("https://documents.example.com/v1");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->host(), "documents.example.com");
    for (const auto* refused :
         {"", "http://documents.example.com", "documents.example.com", "https://", "file:///etc"}) {
        EXPECT_EQ(BuildSettings::makerServiceBase(refused), std::nullopt) << refused;
    }
}

}  // namespace
}  // namespace quellmark
