#include "QuellmarkCore/homebrew/HomebrewInstallation.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/DirectoryWalk.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReceipt = ".metadata/INSTALL_RECEIPT.json";
constexpr std::string_view kMainTap = "homebrew/cask";
// Below a version folder, an entry deeper than this is looked at but not entered.
constexpr int kDeepestEnteredLevel = 4;
// A receipt is a few kilobytes; anything near this is not one.
constexpr std::uintmax_t kReceiptMaxBytes = 4 * 1024 * 1024;

// The names of a folder's entries that are not hidden, in byte order so every machine reads
// them alike; nullopt when the folder cannot be listed.
std::optional<std::vector<std::string>> visibleEntries(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        std::string name = it->path().filename().string();
        if (!name.empty() && name.front() != '.') {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The ".app" entries of a recursive walk, down to the entries one level past the deepest folder
// entered; bundles inside bundles count too.
std::vector<fs::path> appsBelow(const fs::path& folder) {
    std::vector<fs::path> apps;
    directory_walk::walk(folder, [&](const directory_walk::Element& element) {
        if (element.path.extension() == ".app") {
            apps.push_back(element.path);
        }
        return element.level > kDeepestEnteredLevel ? directory_walk::Next::skipDescendants
                                                    : directory_walk::Next::enter;
    });
    return apps;
}

// The tap the receipt names when it is not the main cask tap; anything unreadable says nothing.
std::optional<std::string> otherTap(const fs::path& tokenFolder) {
    const auto text = readFileIfSmall(tokenFolder / kReceipt, kReceiptMaxBytes);
    if (!text) {
        return std::nullopt;
    }
    const auto receipt = json::parse(*text);
    if (!receipt || !receipt->is_object()) {
        return std::nullopt;
    }
    const auto source = receipt->find("source");
    if (source == receipt->end() || !source->is_object()) {
        return std::nullopt;
    }
    auto tap = json::optional<std::string>(*source, "tap");
    if (!tap || tap->empty() || unicode::lowercased(*tap) == kMainTap) {
        return std::nullopt;
    }
    return tap;
}

// Files one bundle found in a version folder of a cask.
void record(HomebrewInstallation& installation, const std::string& path, const std::string& token,
            const std::string& version) {
    auto& tokensByPath = installation.tokensByPath;
    auto& versionsByPath = installation.versionsByPath;
    const auto heldToken = tokensByPath.find(path);
    const auto heldVersion = versionsByPath.find(path);
    if (heldToken == tokensByPath.end() || heldToken->second != token ||
        heldVersion == versionsByPath.end()) {
        versionsByPath[path] = version;
    } else if (AppVersion::compareCaskVersions(version, heldVersion->second) ==
               ComparisonResult::descending) {
        // Of two version folders of one cask holding the same bundle, the newer is the live one.
        heldVersion->second = version;
    }
    tokensByPath[path] = token;
}

}  // namespace

std::string HomebrewInstallation::key(const fs::path& app) {
    std::error_code error;
    fs::path resolved = fs::canonical(app, error);
    if (error) {
        // Resolve the part that exists; the rest stays as written.
        resolved = fs::weakly_canonical(app, error);
        if (error) {
            resolved = app;
        }
    }
    return paths::standardized(resolved).string();
}

HomebrewInstallation HomebrewInstallation::current(const std::vector<fs::path>& roots) {
    HomebrewInstallation installation;
    for (const auto& root : roots) {
        const auto tokenFolders = visibleEntries(root);
        if (!tokenFolders) {
            continue;
        }
        for (const auto& folderName : *tokenFolders) {
            const fs::path tokenFolder = root / folderName;
            const auto versions = visibleEntries(tokenFolder);
            if (!versions) {
                continue;
            }
            const auto tap = otherTap(tokenFolder);
            const std::string token = tap ? *tap + "/" + folderName : folderName;
            for (const auto& version : *versions) {
                for (const auto& bundle : appsBelow(tokenFolder / version)) {
                    record(installation, key(bundle), token, version);
                }
            }
        }
    }
    return installation;
}

std::optional<std::string> HomebrewInstallation::tokenForApp(const fs::path& app) const {
    if (tokensByPath.empty()) {
        return std::nullopt;
    }
    const auto found = tokensByPath.find(key(app));
    return found == tokensByPath.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> HomebrewInstallation::versionForApp(const fs::path& app) const {
    if (versionsByPath.empty()) {
        return std::nullopt;
    }
    const auto found = versionsByPath.find(key(app));
    return found == versionsByPath.end() ? std::nullopt : std::optional(found->second);
}

std::vector<fs::path> HomebrewInstallation::defaultCaskrooms() {
    return {paths::rooted("/opt/homebrew/Caskroom"), paths::rooted("/usr/local/Caskroom")};
}

std::string HomebrewInstallation::caskroomFolder(std::string_view token) {
    const auto slash = token.rfind('/');
    return std::string(slash == std::string_view::npos ? token : token.substr(slash + 1));
}

std::vector<fs::path> HomebrewInstallation::caskrooms(const std::optional<fs::path>& activeBrew,
                                                      const std::vector<fs::path>& among) {
    if (!activeBrew) {
        return among;
    }
    // "<prefix>/bin/brew" belongs to "<prefix>/Caskroom".
    const fs::path active = paths::standardized(
        paths::standardized(*activeBrew).parent_path().parent_path() / "Caskroom");
    std::vector<fs::path> ordered{active};
    for (const auto& folder : among) {
        if (paths::standardized(folder) != active) {
            ordered.push_back(folder);
        }
    }
    return ordered;
}

std::vector<fs::path> HomebrewInstallation::stagedApps(const fs::path& folder) {
    return appsBelow(folder);
}

}  // namespace quellmark
