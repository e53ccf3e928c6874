#include "QuellmarkCore/install/BackupFolder.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace fs = std::filesystem;

namespace quellmark::backup_folder {
namespace {

constexpr std::string_view kPrefix = "backup-";

bool isShape(const std::string& extension) {
    return extension == std::string(".") + std::string(zipShape) ||
           extension == std::string(".") + std::string(appShape);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// `path` with every link on the way resolved (as far as it exists); the path itself when that
/// cannot be worked out.
fs::path resolvedThroughLinks(const fs::path& path) {
    std::error_code error;
    const fs::path real = fs::weakly_canonical(path, error);
    return error ? path : paths::standardized(real);
}

bool insideAppBundle(const fs::path& folder) {
    for (const auto& component : folder) {
        const std::string lower = unicode::lowercased(component.string());
        if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".app") == 0) {
            return true;
        }
    }
    return false;
}

/// `folder` is `place` or lies below it ("/" holds everything).
bool inside(const fs::path& folder, const fs::path& place) {
    const std::string chosenPath = folder.string();
    const std::string scanPath = place.string();
    const std::string prefix = scanPath.ends_with('/') ? scanPath : scanPath + "/";
    return chosenPath == scanPath || startsWith(chosenPath, prefix);
}

}  // namespace

Resolution resolve(const std::optional<std::string>& chosen, const fs::path& defaultRoot,
                   const std::vector<fs::path>& scanLocations) {
    const std::string text = chosen ? unicode::trimWhitespaceAndNewlines(*chosen) : std::string();
    if (text.empty()) {
        return {defaultRoot, std::nullopt, std::nullopt};
    }
    const fs::path folder = paths::standardized(fs::path(text));
    const auto refused = [&](Refusal why) { return Resolution{defaultRoot, folder, why}; };
    // A link is judged by where it leads, and copies go where it leads: a link into a scanned
    // folder or into a bundle is refused like the place itself.
    const fs::path real = resolvedThroughLinks(folder);
    for (const auto& judged : {folder, real}) {
        if (insideAppBundle(judged)) {
            return refused(Refusal::insideAppBundle);
        }
    }
    for (const auto& scan : scanLocations) {
        for (const auto& place : {paths::standardized(scan), resolvedThroughLinks(scan)}) {
            if (inside(folder, place) || inside(real, place)) {
                return refused(Refusal::insideScanLocation);
            }
        }
    }
    std::error_code error;
    if (!fs::is_directory(real, error)) {
        return refused(Refusal::missing);
    }
    if (::access(real.c_str(), W_OK | X_OK) != 0) {
        return refused(Refusal::notWritable);
    }
    return {real / std::string(ownedDirectoryName), folder, std::nullopt};
}

std::string refusalSentence(Refusal refusal) {
    switch (refusal) {
        case Refusal::missing:
            return tr("The folder you chose is not available right now, so new copies go to the "
                      "default folder until it is. Check that its disk is connected.");
        case Refusal::notWritable:
            return tr("Quellmark cannot write to the folder you chose, so new copies go to the "
                      "default folder. Choose one you can write to.");
        case Refusal::insideAppBundle:
            return tr("The folder you chose is inside an app. A copy kept there would be replaced "
                      "along with the app it protects, so new copies go to the default folder. "
                      "Choose another.");
        case Refusal::insideScanLocation:
            return tr("The folder you chose is one Quellmark scans for apps, so the copies kept "
                      "there would be listed as installed apps. New copies go to the default "
                      "folder. Choose another.");
    }
    return {};
}

std::vector<fs::path> roots(const Resolution& resolution, const fs::path& defaultRoot) {
    const fs::path location = paths::standardized(resolution.location);
    const fs::path fallback = paths::standardized(defaultRoot);
    if (location == fallback) {
        return {location};
    }
    return {location, fallback};
}

fs::path prepareForOpening(const Resolution& resolution) {
    fs::create_directories(resolution.location);
    return resolution.location;
}

fs::path applicationDirectory(const fs::path& location, std::string_view identifier) {
    return location / FilesystemKey::component(identifier);
}

fs::path nextBackupPath(const fs::path& location, std::string_view identifier,
                        std::chrono::system_clock::time_point date) {
    // Truncated toward zero, as a duration cast does.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    return applicationDirectory(location, identifier) /
           (std::string(kPrefix) + std::to_string(seconds) + "-" + Uuid::random().string() + "." +
            std::string(zipShape));
}

bool isQuellmarkBackup(const fs::path& url) {
    if (!isShape(url.extension().string())) {
        return false;
    }
    const std::string stem = url.stem().string();
    if (!startsWith(stem, kPrefix)) {
        return false;
    }
    const std::vector<char32_t> rest = unicode::codePoints(std::string_view(stem).substr(kPrefix.size()));
    std::size_t digits = 0;
    while (digits < rest.size() && unicode::isNumberCharacter(rest[digits])) {
        ++digits;
    }
    return digits > 0 && digits + 1 < rest.size() && rest[digits] == U'-';
}

std::optional<std::chrono::system_clock::time_point> unfinishedBackupStart(const fs::path& url) {
    if (url.extension().string() != "." + std::string(partialExtension)) {
        return std::nullopt;
    }
    const fs::path finished = fs::path(url).replace_extension();
    if (!isQuellmarkBackup(finished)) {
        return std::nullopt;
    }
    const std::string rest = finished.stem().string().substr(kPrefix.size());
    std::string piece;
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t dash = rest.find('-', start);
        const std::size_t end = dash == std::string::npos ? rest.size() : dash;
        if (end > start) {
            piece = rest.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    if (piece.empty() || unicode::isWhitespace(unicode::codePoints(piece).front())) {
        return std::nullopt;
    }
    // Read in the C locale whatever the process locale is.
    std::istringstream in(piece);
    in.imbue(std::locale::classic());
    double seconds = 0;
    in >> std::noskipws >> seconds;
    // Only a time the clock can hold: beyond it the conversion to the clock's ticks overflows.
    constexpr auto kMostSeconds = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max())
            .count());
    if (in.fail() || in.peek() != std::char_traits<char>::eof() || !std::isfinite(seconds) ||
        std::abs(seconds) > kMostSeconds) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
}

std::optional<std::vector<fs::path>> entries(const fs::path& folder, bool includeHidden) {
    std::error_code error;
    // A link is not followed: copies are never looked for or moved through one.
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
        return std::nullopt;
    }
    fs::directory_iterator it(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> found;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        if (includeHidden || !it->path().filename().string().starts_with('.')) {
            found.push_back(it->path());
        }
    }
    return found;
}

}  // namespace quellmark::backup_folder

namespace quellmark {

BackupRefusal readBackupRefusal(std::string_view failureText) {
    const std::string lower = unicode::lowercased(failureText);
    if (lower.find("permission denied") != std::string::npos ||
        lower.find("operation not permitted") != std::string::npos) {
        return BackupRefusal::unreadable;
    }
    return BackupRefusal::other;
}

}  // namespace quellmark

namespace quellmark::backup_relocation {
namespace {

std::optional<std::vector<fs::path>> visibleEntries(const fs::path& folder) {
    return backup_folder::entries(folder, false);
}

bool present(const fs::path& item) {
    std::error_code error;
    return fs::exists(fs::symlink_status(item, error));
}

/// Removes `folder` when it lists nothing but ".DS_Store"; failures ignored.
void removeIfEmpty(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return;
    }
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error || it->path().filename() != ".DS_Store") {
            return;
        }
    }
    fs::remove_all(folder, error);
}

}  // namespace

std::vector<fs::path> run(const fs::path& support) {
    const fs::path legacy = support / std::string(legacyDirectoryName);
    const fs::path current = support / std::string(directoryName);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(legacy, error))) {
        return {};
    }
    std::vector<fs::path> clones;
    for (const auto& entry : visibleEntries(legacy).value_or(std::vector<fs::path>{})) {
        for (const auto& item : visibleEntries(entry).value_or(std::vector<fs::path>{})) {
            if (item.extension() == ".app") {
                clones.push_back(item);
            }
        }
    }
    if (!present(current)) {
        fs::rename(legacy, current, error);
        if (!error) {
            return clones;
        }
    }
    for (const auto& entry : visibleEntries(legacy).value_or(std::vector<fs::path>{})) {
        const fs::path target = current / entry.filename();
        if (present(target)) {
            for (const auto& child : visibleEntries(entry).value_or(std::vector<fs::path>{})) {
                const fs::path destination = target / child.filename();
                if (!present(destination)) {
                    fs::rename(child, destination, error);
                }
            }
            removeIfEmpty(entry);
        } else {
            fs::rename(entry, target, error);
        }
    }
    removeIfEmpty(legacy);
    std::vector<fs::path> moved;
    for (const auto& clone : clones) {
        if (!present(clone)) {
            moved.push_back(clone);
        }
    }
    return moved;
}

}  // namespace quellmark::backup_relocation
