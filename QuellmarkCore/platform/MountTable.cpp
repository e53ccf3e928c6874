#include "QuellmarkCore/platform/MountTable.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"

#include <algorithm>
#include <array>

namespace quellmark::mount_table {

namespace {

constexpr std::array<std::string_view, 17> kNetworkTypes = {
    "nfs",        "nfs4",      "cifs",        "smb3",        "smbfs",         "ncpfs",
    "afs",        "ceph",      "glusterfs",   "9p",          "lustre",        "davfs",
    "fuse.sshfs", "fuse.s3fs", "fuse.rclone", "fuse.davfs2", "fuse.glusterfs"};

constexpr std::array<std::string_view, 20> kHiddenTypes = {
    "proc",    "sysfs",       "cgroup", "cgroup2",    "devpts",   "devtmpfs", "securityfs",
    "debugfs", "tracefs",     "pstore", "bpf",        "configfs", "mqueue",   "hugetlbfs",
    "fusectl", "binfmt_misc", "autofs", "rpc_pipefs", "efivarfs", "nsfs"};

// File systems without owners of their own: every file reads as the mounting user's.
constexpr std::array<std::string_view, 6> kOwnerlessTypes = {"vfat",  "msdos", "exfat",
                                                             "ntfs",  "ntfs3", "fuseblk"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

bool hasOption(std::string_view options, std::string_view option) {
    for (auto part : split(options, ',')) {
        if (part == option) {
            return true;
        }
    }
    return false;
}

// The kernel writes space, tab, newline and backslash in names as "\ooo" octal escapes.
std::string unescaped(std::string_view field) {
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string result;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            result.push_back(static_cast<char>((field[i + 1] - '0') * 64 +
                                               (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
            continue;
        }
        result.push_back(field[i]);
    }
    return result;
}

}  // namespace

std::vector<MountedVolume> parseMountInfo(std::string_view text) {
    std::vector<MountedVolume> volumes;
    for (auto line : split(text, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        auto fields = split(line, ' ');
        auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
            fields.end() - dash < 4) {
            continue;
        }
        std::string_view mountOptions = fields[5];
        std::string_view type = *(dash + 1);
        std::string_view superOptions = *(dash + 3);
        MountedVolume volume;
        volume.mountPoint = unescaped(fields[4]);
        volume.filesystem = unescaped(type);
        volume.isLocal = !contains(kNetworkTypes, volume.filesystem);
        volume.isReadOnly = hasOption(mountOptions, "ro") || hasOption(superOptions, "ro");
        volume.isBrowsable = !contains(kHiddenTypes, volume.filesystem) &&
                             !hasOption(superOptions, "x-gvfs-hide") &&
                             !hasOption(mountOptions, "x-gvfs-hide");
        volume.device = std::string(fields[2]);
        volume.ignoresOwnership = contains(kOwnerlessTypes, volume.filesystem) ||
                                  hasOption(superOptions, "noperm") ||
                                  hasOption(mountOptions, "noperm");
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::vector<MountedVolume> read() {
    auto text = readFileIfSmall("/proc/self/mountinfo", 16u * 1024u * 1024u);
    if (!text) {
        return {};
    }
    return parseMountInfo(*text);
}

std::optional<MountedVolume> holding(std::string_view path,
                                     const std::vector<MountedVolume>& volumes) {
    const MountedVolume* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& volume : volumes) {
        std::string_view point = volume.mountPoint;
        while (point.size() > 1 && point.back() == '/') {
            point.remove_suffix(1);
        }
        const bool inside =
            point == "/" ? path.starts_with('/')
                         : path == point || (path.starts_with(point) && path.size() > point.size() &&
                                             path[point.size()] == '/');
        if (inside && (best == nullptr || point.size() >= bestLength)) {
            best = &volume;
            bestLength = point.size();
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

std::optional<bool> internalFlag(const MountedVolume& volume,
                                 const std::filesystem::path& sysRoot) {
    if (volume.device.empty() || volume.device.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::path block =
        std::filesystem::canonical(sysRoot / "dev/block" / volume.device, error);
    if (error) {
        return std::nullopt;
    }
    if (std::filesystem::exists(block / "partition", error)) {
        block = block.parent_path();
    }
    const auto mark = readFileIfSmall(block / "removable", 16);
    if (!mark || mark->empty()) {
        return std::nullopt;
    }
    if ((*mark)[0] == '0') {
        return true;
    }
    if ((*mark)[0] == '1') {
        return false;
    }
    return std::nullopt;
}

}  // namespace quellmark::mount_table
