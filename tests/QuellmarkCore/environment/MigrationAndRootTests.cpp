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
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanCoordinator.hpp"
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

    std::ofstream(earlierDefaults) << nlohmann::json{{"hasOnboarded", true},
                                                     {"groupBySource", 3},
                                                     {"keepRunningInMenuBar", true},
                                                     {"notCarried", true}}
                                          .dump();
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

TEST(CompositionRoot, BuildsEachServiceOnceInOrderAndSettlesJournalsFirst) {
    testing::TempDir root;
    paths::setRootForTesting(root.path());
    struct Reset {
        ~Reset() { paths::setRootForTesting(std::nullopt); }
    } reset;

    // A journal an earlier crash left, naming places that do not exist: settled (removed).
    const auto journalFile = InstallJournal::file(AppPaths::backups(), "com.example.editor");
    fs::create_directories(journalFile.parent_path());
    InstallJournal::write(InstallJournal{(root / "Applications/Editor.app").string(),
                                         (root / "aside/Editor.app").string(),
                                         (root / "staged/Editor.app").string(),
                                         "com.example.editor", false},
                          journalFile);
    ASSERT_TRUE(fs::exists(journalFile));

    int labelsSet = 0;
    AppEnvironment::Shell shell;
    shell.setDockLabel = [&](const std::optional<std::string>&) { ++labelsSet; };
    const auto environment = AppEnvironment::live(shell);

    EXPECT_EQ(environment->constructionSteps(),
              (std::vector<std::string>{"migration", "github", "http", "resolver", "preferences",
                                        "history", "scanner", "downloader", "installers",
                                        "recovery", "environment", "configured"}));
    EXPECT_EQ(environment->supportFolder(), AppPaths::supportDirectory());
    EXPECT_TRUE(fs::is_directory(environment->supportFolder()));
    EXPECT_FALSE(fs::exists(journalFile));
    EXPECT_EQ(labelsSet, 1);

    const auto& services = environment->services();
    EXPECT_TRUE(services.scanner && services.downloader && services.installer &&
                services.trustingInstaller && services.history && services.httpClient &&
                services.gitHubAllowance);
    EXPECT_NE(services.installer, services.trustingInstaller);
    // Without a stable signing identity there is no token store.
    EXPECT_EQ(services.gitHubTokenStore, nullptr);
    EXPECT_EQ(environment->gitHubToken, nullptr);
    EXPECT_TRUE(environment->appcastFetch);

    // Bundle reading asks the history whether the program installed a copy itself.
    auto& installs = DevelopmentBuild::quellmarkInstalls();
    EXPECT_FALSE(installs.contains("com.example.editor"));
    const auto record = [](std::optional<bool> outside) {
        return HistoryRecord("com.example.editor", "Editor", "1.0", "2.0", Date(),
                             HistoryRecord::Outcome::installed(), UpdateChannel::sparkle,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, outside,
                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt);
    };
    services.history->append(record(true));
    EXPECT_FALSE(installs.contains("com.example.editor"));
    services.history->append(record(std::nullopt));
    EXPECT_TRUE(installs.contains("com.example.editor"));

    // The engine is refused, loudly, while operations it requires are not wired.
    EXPECT_THROW(environment->engine(), std::invalid_argument);
}

}  // namespace
}  // namespace quellmark
