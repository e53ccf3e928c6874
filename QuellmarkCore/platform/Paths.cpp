#include "QuellmarkCore/platform/Paths.hpp"

#include "QuellmarkCore/support/AppIdentity.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace quellmark::paths {
namespace fs = std::filesystem;

namespace {

std::mutex overridesLock;
std::optional<fs::path> rootOverride;
std::optional<fs::path> supportOverride;

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// The user's entry in the password database, for when the environment does not say.
struct Account {
    std::string name;
    std::string home;
};

std::optional<Account> account() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return Account{found->pw_name != nullptr ? found->pw_name : "",
                   found->pw_dir != nullptr ? found->pw_dir : ""};
}

std::string userName() {
    if (auto user = environment("USER")) {
        return *user;
    }
    if (auto entry = account(); entry && !entry->name.empty()) {
        return entry->name;
    }
    return "user";
}

// Absent when no root is in force (unset, empty, or "/").
std::optional<fs::path> activeRoot() {
    std::optional<fs::path> root;
    {
        std::lock_guard guard(overridesLock);
        root = rootOverride;
    }
    if (!root) {
        if (auto value = environment("QUELLMARK_ROOT")) {
            root = fs::path(*value);
        }
    }
    if (!root || root->empty()) {
        return std::nullopt;
    }
    std::error_code error;
    fs::path absolute = fs::absolute(*root, error);
    if (error) {
        absolute = *root;
    }
    absolute = absolute.lexically_normal();
    if (absolute == absolute.root_path()) {
        return std::nullopt;
    }
    // "/tmp/fixture/" and "/tmp/fixture" are the same root.
    if (!absolute.has_filename()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback.
fs::path xdgFolder(const char* variable, const fs::path& fallback) {
    if (auto value = environment(variable)) {
        fs::path folder(*value);
        if (folder.is_absolute()) {
            return folder;
        }
    }
    return fallback;
}

fs::path realHome() {
    if (auto value = environment("HOME")) {
        fs::path folder(*value);
        if (folder.is_absolute()) {
            return folder;
        }
    }
    if (auto entry = account(); entry && !entry->home.empty()) {
        return fs::path(entry->home);
    }
    return fs::path("/");
}

fs::path homeUnder(const std::optional<fs::path>& root) {
    if (root) {
        return *root / "Users" / userName();
    }
    return realHome();
}

}  // namespace

fs::path platformRoot() {
    return activeRoot().value_or(fs::path("/"));
}

fs::path rooted(const fs::path& macPath) {
    const auto root = activeRoot();
    if (!root || !macPath.is_absolute()) {
        return macPath;
    }
    // Lexical normalisation drops any ".." that would climb above "/", so the result stays inside.
    return *root / macPath.lexically_normal().relative_path();
}

fs::path home() {
    return homeUnder(activeRoot());
}

fs::path userLibrary() {
    return home() / "Library";
}

fs::path userPreferences() {
    return userLibrary() / "Preferences";
}

fs::path applicationSupport() {
    {
        std::lock_guard guard(overridesLock);
        if (supportOverride) {
            return *supportOverride;
        }
    }
    const std::string app(kAppName);
    if (const auto root = activeRoot()) {
        return homeUnder(root) / "Library" / "Application Support" / app;
    }
    return dataHome() / app;
}

fs::path dataHome() {
    return xdgFolder("XDG_DATA_HOME", realHome() / ".local" / "share");
}

fs::path caches() {
    if (const auto root = activeRoot()) {
        return homeUnder(root) / "Library" / "Caches" / std::string(kBundleIdentifier);
    }
    return xdgFolder("XDG_CACHE_HOME", realHome() / ".cache") / std::string(kAppName);
}

fs::path temporary() {
    if (const auto root = activeRoot()) {
        return *root / "tmp" / std::string(kAppName);
    }
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) {
        base = "/tmp";
    }
    // Per user: a shared temporary folder must not hand one user's files to another.
    return base / (std::string(kAppName) + "-" + std::to_string(::geteuid()));
}

void setRootForTesting(std::optional<fs::path> root) {
    std::lock_guard guard(overridesLock);
    rootOverride = std::move(root);
}

void setSupportFolderOverride(std::optional<fs::path> folder) {
    std::lock_guard guard(overridesLock);
    supportOverride = std::move(folder);
}

fs::path standardized(const fs::path& path) {
    fs::path absolute = path;
    if (absolute.is_relative()) {
        std::error_code error;
        absolute = fs::absolute(path, error);
        if (error) {
            absolute = path;
        }
    }
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return fs::path(text);
}

}  // namespace quellmark::paths
