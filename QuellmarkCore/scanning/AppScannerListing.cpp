// The listing half of AppScanner: walking the scan folders and folding what was found into rows.

#include "QuellmarkCore/scanning/AppScanner.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "QuellmarkCore/install/PayloadArchitecture.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/DirectoryWalk.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/scanning/SelfUpdatedVersion.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using Path = fs::path;

struct Candidate {
    Path bundle;
    std::size_t folder = 0;
    /// The bundle's path with links resolved, as `resolvedText` gives it.
    Path resolved;
};

// The path with links resolved, or as standardized when it cannot be resolved.
std::string resolvedText(const Path& path) {
    std::error_code error;
    const Path real = fs::canonical(path, error);
    return paths::standardized(error ? path : real).string();
}

// Resolves bundles met in one walk. A bundle that is a real folder, not a link, lies where its
// folder really is: the folder is resolved once for all the bundles in it, instead of every
// component of every bundle's path being looked at again.
class WalkResolution {
  public:
    std::string resolved(const directory_walk::Element& element) {
        if (!element.isDirectory || !element.path.has_parent_path() ||
            !element.path.has_filename()) {
            return resolvedText(element.path);
        }
        const Path folder = element.path.parent_path();
        auto known = folders_.find(folder.native());
        if (known == folders_.end()) {
            std::error_code error;
            const Path real = fs::canonical(folder, error);
            known =
                folders_
                    .emplace(folder.native(), error ? std::nullopt : std::optional(real.native()))
                    .first;
        }
        if (!known->second) {
            return resolvedText(element.path);
        }
        std::string text = *known->second;
        if (!text.ends_with('/')) {
            text += '/';
        }
        return text += element.path.filename().native();
    }

  private:
    std::unordered_map<std::string, std::optional<std::string>> folders_;
};

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// The operating system's own folder, inside the platform root, and the data volume's place in
// it, where the user's applications live on a Mac.
struct SystemFolders {
    std::string system;
    std::string dataVolume;
};

SystemFolders systemFolders() {
    const Path root = resolvedText(paths::platformRoot());
    return {(root / "System").string() + "/",
            (root / "System" / "Volumes" / "Data").string() + "/"};
}

bool hasAppExtension(const Path& path) {
    const std::string extension = path.extension().string();
    return extension.size() == 4 && unicode::equalsIgnoringCase(extension, ".app");
}

// Bundle reading is file I/O and signature checks; a few at once keep the disk and the
// processors busy without flooding the shared pool.
std::size_t concurrentReads() {
    return std::clamp<std::size_t>(TaskPool::usableProcessorCount(), 2, 8);
}

std::vector<std::optional<InstalledApp>> readAll(const std::vector<Candidate>& candidates) {
    std::vector<std::optional<InstalledApp>> apps(candidates.size());
    const Path support = SelfUpdatedVersion::defaultApplicationSupport();
    const std::int32_t cpu = PayloadArchitecture::runningNative();
    const auto probes = AppScanner::SigningProbes::standard();
    const auto readAt = [&](std::size_t index) {
        const Candidate& candidate = candidates[index];
        apps[index] =
            AppScanner::readBundle(candidate.bundle, support, cpu, probes, candidate.resolved);
    };
    const std::size_t workers = std::min(candidates.size(), concurrentReads());
    if (workers <= 1) {
        for (std::size_t index = 0; index < candidates.size(); ++index) {
            readAt(index);
        }
        return apps;
    }
    std::atomic<std::size_t> next{0};
    TaskGroup<void> group;
    for (std::size_t worker = 0; worker < workers; ++worker) {
        group.add([&](std::stop_token) {
            for (std::size_t index = next++; index < candidates.size(); index = next++) {
                readAt(index);
            }
        });
    }
    group.waitAll();
    return apps;
}

std::vector<Candidate> walk(const std::vector<Path>& directories,
                            const std::vector<Path>& excluding) {
    std::vector<std::string> excluded;
    excluded.reserve(excluding.size());
    for (const auto& folder : excluding) {
        excluded.push_back(paths::standardized(folder).string());
    }
    const SystemFolders system = systemFolders();
    WalkResolution resolution;
    std::vector<Candidate> candidates;
    using directory_walk::Next;
    for (std::size_t folder = 0; folder < directories.size(); ++folder) {
        directory_walk::walk(directories[folder], [&](const directory_walk::Element& element) {
            const std::string standardized = paths::standardized(element.path).string();
            for (const auto& skipped : excluded) {
                if (isAtOrBelow(standardized, skipped)) {
                    return Next::skipDescendants;
                }
            }
            if (element.path.filename() == "steamapps" ||
                element.level > AppScanner::kDeepestLevel) {
                return Next::skipDescendants;
            }
            if (!hasAppExtension(element.path)) {
                if (!element.isPackage) {
                    return Next::enter;
                }
                return *element.isPackage ? Next::skipDescendants : Next::enter;
            }
            const std::string resolved = resolution.resolved(element);
            if (resolved.starts_with(system.system) && !resolved.starts_with(system.dataVolume)) {
                return Next::skipDescendants;
            }
            candidates.push_back({element.path, folder, resolved});
            return Next::skipDescendants;
        });
    }
    return candidates;
}

bool endsWithAny(const std::string& text) {
    static constexpr std::array<std::string_view, 6> kComponentWords = {
        "helper", "agent", "service", "daemon", "launcher", "updater"};
    return std::any_of(kComponentWords.begin(), kComponentWords.end(),
                       [&](std::string_view word) { return text.ends_with(word); });
}

// The bundle identifier's first three "."-separated pieces, lower-cased.
std::string productKey(std::string_view bundleID) {
    const std::string lower = unicode::lowercased(bundleID);
    std::string key;
    int pieces = 0;
    std::size_t start = 0;
    while (start <= lower.size() && pieces < 3) {
        const std::size_t dot = std::min(lower.find('.', start), lower.size());
        if (dot > start) {
            if (pieces > 0) {
                key += '.';
            }
            key.append(lower, start, dot - start);
            ++pieces;
        }
        start = dot + 1;
    }
    return key;
}

}  // namespace

std::vector<InstalledApp> AppScanner::scan(const std::vector<Path>& directories,
                                           const std::vector<Path>& excluding,
                                           const std::optional<HomebrewInstallation>& homebrew) {
    const std::vector<Candidate> candidates = walk(directories, excluding);
    std::vector<std::optional<InstalledApp>> read = readAll(candidates);

    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<FoundCopy>> groups;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (!read[index]) {
            continue;
        }
        InstalledApp app = std::move(*read[index]);
        if (isGenerated(app.id) || isCompanionUtility(app.id, app.name)) {
            continue;
        }
        if (homebrew) {
            const std::string& key = candidates[index].resolved.native();
            if (const auto token = homebrew->tokensByPath.find(key);
                token != homebrew->tokensByPath.end()) {
                const auto version = homebrew->versionsByPath.find(key);
                app = app.managedByHomebrew(token->second,
                                            version == homebrew->versionsByPath.end()
                                                ? std::nullopt
                                                : std::optional<std::string>(version->second));
            }
        }
        auto [group, isNew] = groups.try_emplace(app.id);
        if (isNew) {
            order.push_back(app.id);
        }
        group->second.push_back({std::move(app), candidates[index].folder});
    }

    std::vector<InstalledApp> listed;
    for (const auto& id : order) {
        const auto& copies = groups.at(id);
        std::vector<InstalledApp> apps;
        apps.reserve(copies.size());
        for (const auto& copy : copies) {
            apps.push_back(copy.app);
        }
        std::vector<InstalledApp> shown = rows(apps);
        if (shown.size() == 1) {
            shown.front() = primaryFirst(copies).front();
        }
        std::move(shown.begin(), shown.end(), std::back_inserter(listed));
    }
    return foldingComponents(listed);
}

std::vector<InstalledApp> AppScanner::rows(const std::vector<InstalledApp>& copies) {
    if (copies.empty()) {
        return {};
    }
    std::vector<const InstalledApp*> byToken;
    std::set<std::string> seen;
    for (const auto& copy : copies) {
        if (copy.homebrewToken && seen.insert(*copy.homebrewToken).second) {
            byToken.push_back(&copy);
        }
    }
    if (byToken.size() < 2) {
        return {copies.front()};
    }
    const auto unversioned = std::find_if(byToken.begin(), byToken.end(), [](const auto* app) {
        return app->homebrewToken->find('@') == std::string::npos;
    });
    const std::string primary =
        *(unversioned == byToken.end() ? byToken.front() : *unversioned)->homebrewToken;
    std::vector<InstalledApp> shown;
    shown.reserve(byToken.size());
    for (const auto* app : byToken) {
        if (*app->homebrewToken == primary) {
            shown.push_back(*app);
        } else {
            shown.push_back(
                app->withRowIdentity(InstalledApp::splitRowID(app->bundleID, *app->homebrewToken)));
        }
    }
    return shown;
}

std::vector<InstalledApp> AppScanner::primaryFirst(const std::vector<FoundCopy>& copies) {
    if (copies.empty()) {
        return {};
    }
    const FoundCopy& first = copies.front();
    const auto sameKindOfPlace = [&first](const FoundCopy& copy) {
        return copy.folder == first.folder && copy.app.hasMASReceipt == first.app.hasMASReceipt &&
               copy.app.isTestFlightBuild == first.app.isTestFlightBuild &&
               copy.app.isSetappManaged == first.app.isSetappManaged &&
               copy.app.homebrewToken.has_value() == first.app.homebrewToken.has_value();
    };
    std::size_t best = 0;
    for (std::size_t index = 1; index < copies.size(); ++index) {
        const InstalledApp& competitor = copies[index].app;
        const InstalledApp& current = copies[best].app;
        if (sameKindOfPlace(copies[index]) && AppVersion::isComparable(competitor.shortVersion) &&
            AppVersion::isComparable(current.shortVersion) &&
            AppVersion::releaseIsNewer(competitor.shortVersion, competitor.buildVersion,
                                       current.shortVersion, current.buildVersion)) {
            best = index;
        }
    }
    std::vector<InstalledApp> apps;
    apps.reserve(copies.size());
    apps.push_back(copies[best].app);
    for (std::size_t index = 0; index < copies.size(); ++index) {
        if (index != best) {
            apps.push_back(copies[index].app);
        }
    }
    return apps;
}

bool AppScanner::isComponentNamed(const InstalledApp& app) {
    const std::vector<char32_t> letters = unicode::codePoints(unicode::lowercased(app.name));
    // The last run of letters is the word that names what the bundle is.
    auto end = letters.end();
    while (end != letters.begin() && !unicode::isLetter(*(end - 1))) {
        --end;
    }
    auto start = end;
    while (start != letters.begin() && unicode::isLetter(*(start - 1))) {
        --start;
    }
    if (start == end) {
        return false;
    }
    return endsWithAny(unicode::fromCodePoints(std::span<const char32_t>(&*start, end - start)));
}

std::vector<InstalledApp> AppScanner::foldingComponents(const std::vector<InstalledApp>& apps) {
    std::vector<bool> component(apps.size());
    std::vector<std::string> keys(apps.size());
    std::map<std::string, std::set<std::string>> mainAppIDs;
    for (std::size_t index = 0; index < apps.size(); ++index) {
        component[index] = isComponentNamed(apps[index]);
        keys[index] = productKey(apps[index].bundleID);
        if (!component[index]) {
            mainAppIDs[keys[index]].insert(apps[index].id);
        }
    }
    std::vector<InstalledApp> kept;
    kept.reserve(apps.size());
    for (std::size_t index = 0; index < apps.size(); ++index) {
        if (component[index]) {
            const auto main = mainAppIDs.find(keys[index]);
            if (main != mainAppIDs.end() &&
                std::any_of(main->second.begin(), main->second.end(),
                            [&](const std::string& id) { return id != apps[index].id; })) {
                continue;
            }
        }
        kept.push_back(apps[index]);
    }
    return kept;
}

}  // namespace quellmark
