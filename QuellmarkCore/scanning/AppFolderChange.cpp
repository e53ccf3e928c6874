#include "QuellmarkCore/scanning/AppFolderChange.hpp"

#include "QuellmarkCore/platform/FolderEvents.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <cstdlib>
#include <string_view>

namespace quellmark {

namespace {

namespace flags = folder_event_flags;

constexpr std::uint32_t kLostTrack = flags::mustScanSubDirs | flags::userDropped |
                                     flags::kernelDropped | flags::rootChanged | flags::mount |
                                     flags::unmount;  // 0xe7
constexpr std::uint32_t kCreatedRemovedRenamed =
    flags::itemCreated | flags::itemRemoved | flags::itemRenamed;                 // 0xb00
constexpr std::uint32_t kChanged = kCreatedRemovedRenamed | flags::itemModified;  // 0x1b00

std::string normalised(std::string_view path) {
    std::string result = unicode::lowercased(path);
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    if (result == "/") {
        result.clear();
    }
    return result;
}

std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            parts.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

bool isBundleName(std::string_view component) {
    return component.ends_with(".app");
}

bool matches(const AppFolderChange::Pattern& pattern, const std::vector<std::string>& rest,
             std::size_t from) {
    if (pattern.size() != rest.size() - from) {
        return false;
    }
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const auto& component = rest[from + k];
        if (pattern[k] == "*" ? !isBundleName(component) : pattern[k] != component) {
            return false;
        }
    }
    return true;
}

bool requiresRescanRelative(const std::vector<std::string>& relative, std::uint32_t eventFlags,
                            const std::vector<AppFolderChange::Pattern>& versionFiles) {
    if (relative.empty()) {
        return false;
    }
    const bool createdRemovedRenamed = (eventFlags & kCreatedRemovedRenamed) != 0;
    std::size_t bundle = 0;
    while (bundle < relative.size() && !isBundleName(relative[bundle])) {
        ++bundle;
    }
    if (bundle < relative.size()) {
        for (std::size_t k = 0; k <= bundle; ++k) {
            if (relative[k].starts_with('.')) {
                return false;  // hidden folders and hidden bundles
            }
        }
        if (bundle + 1 == relative.size()) {
            // The bundle itself: a plain file named like a bundle does not count.
            if (eventFlags & flags::itemIsFile) {
                return createdRemovedRenamed &&
                       (eventFlags & (flags::itemIsDir | flags::itemIsSymlink)) != 0;
            }
            return createdRemovedRenamed;
        }
        if ((eventFlags & kChanged) == 0) {
            return false;
        }
        for (const auto& pattern : versionFiles) {
            if (matches(pattern, relative, bundle + 1)) {
                return true;
            }
        }
        return false;
    }
    const auto count = relative.size();
    if ((eventFlags & kChanged) && count >= 2 && relative[count - 2] == ".install4j" &&
        relative[count - 1] == "i4jparams.conf") {
        return true;
    }
    return count == 1 && (eventFlags & flags::itemIsDir) && !relative[0].starts_with('.') &&
           createdRemovedRenamed;
}

// The supported-app catalogue's version-bearing paths: its assembly paths, the executables it
// reads a version from and its version files (the order does not matter: any match counts).
std::vector<std::string> supportedAppCataloguePaths() {
    const auto& entries = SupportedAppCatalog::builtIn();
    std::vector<std::string> paths;
    for (const auto& [bundleID, path] : entries.assemblyPaths) {
        paths.push_back(path);
    }
    for (auto& path : SupportedAppCatalog::executableVersionPaths(entries)) {
        paths.push_back(std::move(path));
    }
    for (const auto& [bundleID, path] : entries.versionFiles) {
        paths.push_back(path);
    }
    return paths;
}

}  // namespace

std::vector<std::string> AppFolderChange::roots(const std::vector<std::string>& watching) {
    std::vector<std::string> result;
    auto addOnce = [&result](const std::string& path) {
        for (const auto& existing : result) {
            if (existing == path) {
                return;
            }
        }
        result.push_back(path);
    };
    for (const auto& path : watching) {
        std::string real = path;
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
        addOnce(path);
        addOnce(real);
    }
    return result;
}

bool AppFolderChange::requiresRescan(const std::vector<AppFolderEvent>& events,
                                     const std::vector<std::string>& roots) {
    return requiresRescan(events, roots, versionFiles());
}

bool AppFolderChange::requiresRescan(const std::vector<AppFolderEvent>& events,
                                     const std::vector<std::string>& roots,
                                     const std::vector<Pattern>& versionFiles) {
    std::vector<std::string> normalisedRoots;
    for (const auto& root : roots) {
        if (auto n = normalised(root); !n.empty()) {
            normalisedRoots.push_back(std::move(n));  // a root of "/" never matches
        }
    }
    for (const auto& event : events) {
        if (event.flags & kLostTrack) {
            return true;
        }
        const std::string path = normalised(event.path);
        bool matched = false;
        for (const auto& root : normalisedRoots) {
            const bool below =
                path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
            if (path != root && !below) {
                continue;
            }
            matched = true;
            if (requiresRescanRelative(components(std::string_view(path).substr(root.size())),
                                       event.flags, versionFiles)) {
                return true;
            }
        }
        if (!matched) {
            return true;  // outside every watched folder
        }
    }
    return false;
}

std::vector<AppFolderChange::Pattern> AppFolderChange::versionFilePatterns(
    const std::vector<std::string>& cataloguePaths) {
    std::vector<Pattern> patterns = {
        {"contents", "info.plist"},
        {"contents", "_masreceipt", "receipt"},
        {"wrapper", "itunesmetadata.plist"},
        {"wrapper", "*", "info.plist"},
        {"contents", "resources", "i4jlauncher.config"},
        {"contents", "resources", "app", ".install4j", "i4jparams.conf"},
    };
    for (const auto& path : cataloguePaths) {
        patterns.push_back(components(unicode::lowercased(path)));
    }
    return patterns;
}

const std::vector<AppFolderChange::Pattern>& AppFolderChange::versionFiles() {
    static const std::vector<Pattern> patterns = versionFilePatterns(supportedAppCataloguePaths());
    return patterns;
}

}  // namespace quellmark
