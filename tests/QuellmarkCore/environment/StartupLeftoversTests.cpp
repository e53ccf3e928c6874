// The downloads and unpacked payloads of updates cut short, removed when the program starts, over
// a temporary platform root: everything but a parked vendor installer goes.
#include <gtest/gtest.h>

#include <fstream>

#include "QuellmarkCore/environment/AppEnvironment.hpp"
#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/environment/StartupLeftovers.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

class LeftoverRoot : public ::testing::Test {
  protected:
    testing::TempDir root;
    LeftoverRoot() { paths::setRootForTesting(root.path()); }
    ~LeftoverRoot() override { paths::setRootForTesting(std::nullopt); }

    /// One file at `relative` below the data folder's `folder` entry of `id`.
    static fs::path leftover(const char* folder, const std::string& id, const char* relative) {
        const fs::path file =
            AppPaths::supportDirectory() / folder / FilesystemKey::component(id) / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "payload";
        return file;
    }

    /// Preferences where `parked` waits for its vendor's installer and `changed` for a decision
    /// about its developer.
    static void rememberAttention(const std::string& parked, const std::string& changed) {
        UpdatePreferences preferences = UpdatePreferences::defaults();
        preferences.knownAttention[parked] =
            KnownAttention{UpdateAttention::needsVendorInstaller, "2.0", true, std::nullopt};
        preferences.knownAttention[changed] =
            KnownAttention{UpdateAttention::identityChanged, "3.0", false, std::nullopt};
        preferences.saveOrThrow(AppPaths::preferences());
    }
};

TEST_F(LeftoverRoot, TheProgramStartsWithoutThePayloadsOfKilledUpdatesButKeepsAParkedInstaller) {
    rememberAttention("com.example.parked", "com.example.changed");
    const std::vector<fs::path> gone = {
        leftover("Staging", "com.example.killed", "Killed.zip"),
        leftover("Work", "com.example.killed", "Killed.app/Contents/MacOS/Killed"),
        leftover("Work", "com.example.changed", "Changed.app/Contents/Info.plist"),
    };
    const std::vector<fs::path> kept = {
        leftover("Staging", "com.example.parked", "Parked.dmg"),
        leftover("Work", "com.example.parked", "Parked Installer.pkg"),
    };

    const auto environment = AppEnvironment::live(AppEnvironment::Shell{});

    for (const auto& file : gone) {
        EXPECT_FALSE(fs::exists(file.parent_path())) << file;
    }
    EXPECT_FALSE(fs::exists(AppPaths::supportDirectory() / "Work" /
                            FilesystemKey::component("com.example.killed")));
    for (const auto& file : kept) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    EXPECT_TRUE(fs::is_directory(AppPaths::supportDirectory() / "Staging"));
}

TEST_F(LeftoverRoot, PreferencesThatCannotBeReadKeepEveryPayloadAndMissingOnesKeepNone) {
    fs::create_directories(AppPaths::supportDirectory());
    std::ofstream(AppPaths::preferences()) << "{ damaged";
    const fs::path parked = leftover("Work", "com.example.parked", "Parked Installer.pkg");
    const fs::path killed = leftover("Staging", "com.example.killed", "Killed.zip");

    startup_leftovers::remove(AppPaths::supportDirectory(), AppPaths::preferences());
    EXPECT_TRUE(fs::exists(parked));
    EXPECT_TRUE(fs::exists(killed));

    fs::remove(AppPaths::preferences());
    startup_leftovers::remove(AppPaths::supportDirectory(), AppPaths::preferences());
    EXPECT_FALSE(fs::exists(parked.parent_path()));
    EXPECT_FALSE(fs::exists(killed.parent_path()));
}

}  // namespace
}  // namespace quellmark
