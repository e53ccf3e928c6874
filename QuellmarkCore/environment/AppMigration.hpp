#pragma once
// The first step of every launch: the data folder exists, and once per account the data folder and
// a few settings of the maker's earlier product are carried over.
//
// Carrying over happens while the marker `completedSandrellMigrationV1` is not set in the
// program's defaults, and sets it whether or not there was anything to carry, so it happens once.
// Contents: each item directly inside the earlier product's folder ("Sandrell", beside the data
// folder) is copied into the data folder when nothing of that name is there yet; nothing in the
// data folder is ever overwritten, symbolic links are copied as links and never followed (a
// folder that is itself a link is not entered), a failed copy is skipped and the earlier folder
// stays as it was. Settings: the earlier product's defaults file (the build's
// `earlierProductDefaultsDomain`, "<domain>.json" in `paths::userPreferences()`) is only read;
// each carried key that the program's defaults do not have yet takes the earlier value as it is.
// Every failure is dropped: the launch goes on with what is in place. Then, at every launch, the
// Homebrew password relay is settled (`HomebrewPasswordRelay::settle`, told whether the program
// ran here before).
//
// Thread contract: `run` on the main thread while the environment is built; `returningInstall`
// from any thread.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quellmark {

class UserDefaults;

class AppMigration {
  public:
    AppMigration() = delete;

    static constexpr std::string_view markerKey = "completedSandrellMigrationV1";
    static constexpr std::string_view onboardedKey = "hasOnboarded";
    static constexpr std::string_view earlierFolderName = "Sandrell";

    /// "hasOnboarded", "keepRunningInMenuBar", "hideDockIconInBackground", "groupBySource",
    /// "sawPasswordNotice", in the order they are carried.
    static const std::vector<std::string_view>& carriedKeys();

    /// The earlier product's folder: "Sandrell" beside the data folder.
    static std::filesystem::path earlierFolder();
    /// The earlier product's defaults file; none when the build names no domain.
    static std::optional<std::filesystem::path> earlierDefaultsFile();

    /// With the program's standard defaults and the build's earlier defaults file.
    static std::filesystem::path run();
    /// Creates the data folder, carries over once, notes `returningInstall`, settles the
    /// Homebrew password relay; gives the data folder.
    static std::filesystem::path run(UserDefaults& defaults,
                                     const std::optional<std::filesystem::path>& earlierDefaults);

    /// None until `run` ran in this process; then whether "hasOnboarded" was set right after it.
    static std::optional<bool> returningInstall();

    static void migrateContents(const std::filesystem::path& from, const std::filesystem::path& to);
    static void migrateDefaults(UserDefaults& defaults, const std::filesystem::path& earlierDefaults);
};

}  // namespace quellmark
