#include "QuellmarkCore/install/AppFolderKind.hpp"

#include "QuellmarkCore/platform/Paths.hpp"

#include <sys/vfs.h>

#include <algorithm>
#include <utility>

namespace quellmark {

namespace {

constexpr std::array<std::string_view, 9> kKindRaw = {
    "applications-folder",  "home-applications-folder", "desktop-documents-or-downloads",
    "cloud-synced-folder",  "elsewhere-in-home",        "another-persons-home",
    "external-volume",      "network-volume",           "elsewhere"};

constexpr std::array<std::string_view, 15> kFilesystemRaw = {
    "apfs",  "hfs",  "exfat",  "msdos",  "ntfs",   "cd9660", "udf",           "smbfs",
    "nfs",   "afpfs", "webdav", "autofs", "nullfs", "devfs",  "other-filesystem"};

/// Mount table type names and the names the rules know them by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kMountTypeNames = {{
    {"vfat", "msdos"},
    {"ntfs3", "ntfs"},
    {"iso9660", "cd9660"},
    {"hfsplus", "hfs"},
    {"cifs", "smbfs"},
    {"smb3", "smbfs"},
    {"nfs4", "nfs"},
    {"davfs", "webdav"},
    {"fuse.davfs2", "webdav"},
    {"devtmpfs", "devfs"},
    {"fuse.apfs", "apfs"},
    {"fuse.exfat", "exfat"},
}};

/// statfs magic numbers of network file systems (NFS, SMB, CIFS, SMB2, NCP).
constexpr std::array<long, 5> kNetworkMagic = {0x6969, 0x517B, static_cast<long>(0xFF534D42),
                                               static_cast<long>(0xFE534D42), 0x564c};

std::string trimmed(std::string_view path) {
    std::string result(path);
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

/// Both trimmed: `path` equals `folder`, or `folder` is "/", or `path` lies below it.
bool inside(const std::string& path, const std::string& folder) {
    return path == folder || folder == "/" ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

}  // namespace

bool AppFolderReading::isOnTheStartupDisk() const noexcept {
    return kind != AppFolderKind::externalVolume && kind != AppFolderKind::networkVolume;
}

std::string AppFolderReading::words() const {
    std::string text = "app folder: ";
    text += app_folder_kind::rawValue(kind);
    text += " on ";
    text += app_folder_filesystem::rawValue(filesystem);
    if (ignoresOwnership) {
        text += ", ownership-ignored";
    }
    return text;
}

namespace app_folder_kind {

std::string_view rawValue(AppFolderKind kind) noexcept {
    return kKindRaw[static_cast<std::size_t>(kind)];
}

std::optional<AppFolderKind> fromRawValue(std::string_view raw) noexcept {
    for (const auto kind : allCases) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

AppFolderFacts factsOn(const std::optional<MountedVolume>& volume, std::string homeFolder) {
    AppFolderFacts facts;
    facts.homeFolder = std::move(homeFolder);
    if (!volume) {
        facts.volumeMountPoint = "/";
        return facts;
    }
    facts.volumeMountPoint = volume->mountPoint;
    facts.volumeFilesystem = app_folder_filesystem::fromMountType(volume->filesystem);
    facts.volumeIsNetwork = !volume->isLocal;
    facts.volumeIgnoresOwnership = volume->ignoresOwnership;
    facts.volumeIsInternal = volume->isInternal;
    return facts;
}

AppFolderFacts facts(const std::filesystem::path& folder, const AppFolderSources& sources) {
    std::string home = sources.home ? sources.home().string() : paths::home().string();
    struct statfs described {};
    if (::statfs(folder.c_str(), &described) != 0) {
        return factsOn(std::nullopt, std::move(home));
    }
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(folder, error);
    auto volume = mount_table::holding(error ? folder.string() : real.string(),
                                       sources.mountTable ? sources.mountTable()
                                                          : std::vector<MountedVolume>{});
    if (volume) {
        volume->isInternal = mount_table::internalFlag(*volume, sources.sysRoot);
        const long magic = static_cast<long>(described.f_type);
        if (std::find(kNetworkMagic.begin(), kNetworkMagic.end(), magic) != kNetworkMagic.end()) {
            volume->isLocal = false;
        }
    }
    return factsOn(volume, std::move(home));
}

AppFolderKind kind(std::string_view folder, const AppFolderFacts& facts) {
    const std::string path = trimmed(folder);
    const std::string home = trimmed(facts.homeFolder);
    if (facts.volumeIsNetwork) {
        return AppFolderKind::networkVolume;
    }
    const std::string mountPoint = trimmed(facts.volumeMountPoint);
    if (std::find(startupDiskMountPoints.begin(), startupDiskMountPoints.end(), mountPoint) ==
        startupDiskMountPoints.end()) {
        return AppFolderKind::externalVolume;
    }
    if (facts.isCloudSynced) {
        return AppFolderKind::cloudSyncedFolder;
    }
    if (!home.empty()) {
        if (inside(path, home + "/Library/Mobile Documents") ||
            inside(path, home + "/Library/CloudStorage")) {
            return AppFolderKind::cloudSyncedFolder;
        }
        for (const char* name : {"Desktop", "Documents", "Downloads"}) {
            if (inside(path, home + "/" + name)) {
                return AppFolderKind::desktopDocumentsOrDownloads;
            }
        }
    }
    if (inside(path, "/Applications")) {
        return AppFolderKind::applicationsFolder;
    }
    if (!home.empty()) {
        if (inside(path, home + "/Applications")) {
            return AppFolderKind::homeApplicationsFolder;
        }
        if (inside(path, home)) {
            return AppFolderKind::elsewhereInHome;
        }
    }
    if (path.starts_with("/Users/") && !inside(path, "/Users/Shared")) {
        return AppFolderKind::anotherPersonsHome;
    }
    return AppFolderKind::elsewhere;
}

AppFolderReading reading(std::string_view folder, const AppFolderFacts& facts) {
    AppFolderReading result;
    result.kind = kind(folder, facts);
    result.filesystem = app_folder_filesystem::named(facts.volumeFilesystem);
    result.ignoresOwnership = facts.volumeIgnoresOwnership;
    result.onExternalDrive =
        result.kind == AppFolderKind::externalVolume && facts.volumeIsInternal == false;
    return result;
}

AppFolderReading read(const std::filesystem::path& folder, const AppFolderSources& sources) {
    return reading(folder.string(), facts(folder, sources));
}

}  // namespace app_folder_kind

namespace app_folder_filesystem {

std::string_view rawValue(AppFolderFilesystem filesystem) noexcept {
    return kFilesystemRaw[static_cast<std::size_t>(filesystem)];
}

AppFolderFilesystem named(std::string_view name) {
    std::string lower;
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            return AppFolderFilesystem::other;
        }
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    for (const auto filesystem : allCases) {
        if (rawValue(filesystem) == lower) {
            return filesystem;
        }
    }
    return AppFolderFilesystem::other;
}

std::string fromMountType(std::string_view type) {
    for (const auto& [mountType, name] : kMountTypeNames) {
        if (mountType == type) {
            return std::string(name);
        }
    }
    return std::string(type);
}

}  // namespace app_folder_filesystem

}  // namespace quellmark
