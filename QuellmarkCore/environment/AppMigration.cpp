#include "QuellmarkCore/environment/AppMigration.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <string>
#include <system_error>

#include "QuellmarkCore/environment/AppPaths.hpp"
#include "QuellmarkCore/environment/BuildSettings.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/preferences/HomebrewSettings.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace fs = std::filesystem;

namespace {

// -1: not run yet; 0 or 1 afterwards.
std::atomic<int> returning{-1};

// The earlier defaults are a handful of small values; a larger file is not read.
constexpr std::uintmax_t kLargestDefaultsFile = 1 << 20;

bool occupied(const fs::path& target) {
    std::error_code error;
    const auto status = fs::symlink_status(target, error);
    // An unreadable place counts as taken: nothing is written where we cannot look.
    return error ? error != std::errc::no_such_file_or_directory : fs::exists(status);
}

void copyItem(const fs::path& item, const fs::path& target) {
    std::error_code error;
    const auto status = fs::symlink_status(item, error);
    if (error) {
        return;
    }
    if (fs::is_symlink(status)) {
        fs::copy_symlink(item, target, error);
    } else if (fs::is_directory(status)) {
        fs::copy(item, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
                 error);
    } else if (fs::is_regular_file(status)) {
        fs::copy_file(item, target, fs::copy_options::none, error);
    } else {
        return;  // sockets, pipes and devices are not data
    }
    if (error) {
        Log::category("environment").info("Could not carry over {}: {}", item.string(), error.message());
    }
}

}  // namespace

const std::vector<std::string_view>& AppMigration::carriedKeys() {
    static const std::vector<std::string_view> keys{onboardedKey, "keepRunningInMenuBar",
                                                    "hideDockIconInBackground", "groupBySource",
                                                    "sawPasswordNotice"};
    return keys;
}

fs::path AppMigration::earlierFolder() {
    return AppPaths::supportDirectory().parent_path() / earlierFolderName;
}

std::optional<fs::path> AppMigration::earlierDefaultsFile() {
    const auto domain = BuildSettings::earlierProductDefaultsDomain();
    if (domain.empty()) {
        return std::nullopt;
    }
    return paths::userPreferences() / (std::string(domain) + ".json");
}

fs::path AppMigration::run() {
    return run(*UserDefaults::standard(), earlierDefaultsFile());
}

fs::path AppMigration::run(UserDefaults& defaults, const std::optional<fs::path>& earlierDefaults) {
    const fs::path support = AppPaths::supportDirectory();
    std::error_code ignored;
    fs::create_directories(support, ignored);

    const bool ranBefore = defaults.boolValue(markerKey);
    if (!ranBefore) {
        const fs::path earlier = earlierFolder();
        std::error_code error;
        if (fs::is_directory(fs::symlink_status(earlier, error))) {
            migrateContents(earlier, support);
        }
        if (earlierDefaults) {
            migrateDefaults(defaults, *earlierDefaults);
        }
        defaults.setBool(markerKey, true);
    }
    returning.store(defaults.boolValue(onboardedKey) ? 1 : 0);
    HomebrewPasswordRelay::settle(AppPaths::preferences(), defaults, ranBefore);
    return support;
}

std::optional<bool> AppMigration::returningInstall() {
    const int value = returning.load();
    if (value < 0) {
        return std::nullopt;
    }
    return value == 1;
}

void AppMigration::migrateContents(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::directory_iterator items(from, error);
    if (error) {
        return;
    }
    for (const auto& entry : items) {
        const fs::path target = to / entry.path().filename();
        if (!occupied(target)) {
            copyItem(entry.path(), target);
        }
    }
}

void AppMigration::migrateDefaults(UserDefaults& defaults, const fs::path& earlierDefaults) {
    std::error_code error;
    const auto size = fs::file_size(earlierDefaults, error);
    if (error || size > kLargestDefaultsFile) {
        return;
    }
    std::ifstream in(earlierDefaults, std::ios::binary);
    const auto earlier = nlohmann::json::parse(in, nullptr, false);
    if (!earlier.is_object()) {
        return;
    }
    for (const auto key : carriedKeys()) {
        if (defaults.contains(key)) {
            continue;
        }
        const auto found = earlier.find(key);
        if (found != earlier.end() && !found->is_null()) {
            defaults.setValue(key, *found);
        }
    }
}

}  // namespace quellmark
