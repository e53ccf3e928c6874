#include "QuellmarkCore/scanning/StoreDiskApplications.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <sys/stat.h>

#include <system_error>

namespace quellmark {

namespace fs = std::filesystem;

namespace {

// The startup disk's mount points.
constexpr std::string_view kStartupMountPoints[] = {"/", "/System/Volumes/Data"};

std::string parentOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return "";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool hasEntry(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool existsFollowingLinks(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

std::string StoreDiskApplications::trimmed(std::string_view text) {
    std::string result(text);
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

std::vector<fs::path> StoreDiskApplications::onThisMac() {
    return folders(mountedVolumes(), paths::rooted(std::string(volumesFolder)).string());
}

std::vector<MountedVolume> StoreDiskApplications::mountedVolumes() {
    return mount_table::read();
}

std::vector<std::string> StoreDiskApplications::candidates(
    const std::vector<MountedVolume>& volumes, std::string_view volumesFolder) {
    const std::string folder = trimmed(volumesFolder);
    std::vector<std::string> result;
    for (const auto& volume : volumes) {
        std::string mountPoint = trimmed(volume.mountPoint);
        if (parentOf(mountPoint) != folder) {
            continue;
        }
        bool startup = false;
        for (auto startupPoint : kStartupMountPoints) {
            startup = startup || mountPoint == startupPoint;
        }
        if (startup || !volume.isLocal || volume.isReadOnly || !volume.isBrowsable) {
            continue;
        }
        if (unicode::lowercased(volume.filesystem) != "apfs") {
            continue;
        }
        // Such a volume reads as an external volume, which is dropped only when it says it is
        // on an external bus; an internal bus or no answer keeps it.
        if (volume.isInternal == false) {
            continue;
        }
        result.push_back(std::move(mountPoint));
    }
    return result;
}

std::optional<fs::path> StoreDiskApplications::storeFolder(std::string_view mountPoint) {
    const fs::path volume{std::string(mountPoint)};
    const fs::path applications = volume / "Applications";
    struct stat info {};
    if (::lstat(applications.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    if (hasEntry(volume / "Users") || hasEntry(volume / "System")) {
        return std::nullopt;  // a system disk
    }
    std::error_code error;
    for (fs::directory_iterator it(applications, error), end; !error && it != end;
         it.increment(error)) {
        const auto& entry = *it;
        const auto name = entry.path().filename().string();
        if (!unicode::lowercased(name).ends_with(".app")) {
            continue;
        }
        if (existsFollowingLinks(entry.path() / "Contents/_MASReceipt/receipt") ||
            existsFollowingLinks(entry.path() / "Wrapper/iTunesMetadata.plist")) {
            return paths::standardized(applications);
        }
    }
    return std::nullopt;
}

std::vector<fs::path> StoreDiskApplications::folders(const std::vector<MountedVolume>& volumes,
                                                     std::string_view volumesFolder) {
    std::vector<fs::path> result;
    for (const auto& mountPoint : candidates(volumes, volumesFolder)) {
        if (auto folder = storeFolder(mountPoint)) {
            result.push_back(std::move(*folder));
        }
    }
    return result;
}

}  // namespace quellmark
