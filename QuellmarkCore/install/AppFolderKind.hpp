#pragma once
// The kind of folder an application lives in, the file system of its volume and whether that
// volume ignores ownership. The engine words a folder the privileged installer cannot reach by
// its kind, chooses between the startup-disk and other-volume wording when an administrator
// install cannot open the folder, and puts the reading's `words` into a run's diagnostic; the scan
// folders pass over such folders.
//
// On this platform the facts come from `statfs` and the mount table (the volume holding the
// folder, its type, whether it is a network one and whether it ignores ownership) and from the
// disk's "removable" mark in sysfs (internal or not). Nothing here is an iCloud item. File-system
// type names are given in the names the rules know ("vfat" is "msdos", "iso9660" is "cd9660").
//
// Thread contract: values and pure functions, except `facts` and `read`, which read the file
// system, the mount table and sysfs on the calling thread; any thread.

#include "QuellmarkCore/platform/MountTable.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

/// The kind of folder an application lives in.
enum class AppFolderKind {
    applicationsFolder,
    homeApplicationsFolder,
    desktopDocumentsOrDownloads,
    cloudSyncedFolder,
    elsewhereInHome,
    anotherPersonsHome,
    externalVolume,
    networkVolume,
    elsewhere,
};

enum class AppFolderFilesystem {
    apfs,
    hfs,
    exfat,
    msdos,
    ntfs,
    cd9660,
    udf,
    smbfs,
    nfs,
    afpfs,
    webdav,
    autofs,
    nullfs,
    devfs,
    other,
};

/// What was read about a folder.
struct AppFolderFacts {
    std::string homeFolder;
    std::string volumeMountPoint;
    bool volumeIsNetwork = false;
    bool volumeIgnoresOwnership = false;
    bool isCloudSynced = false;
    std::string volumeFilesystem;
    std::optional<bool> volumeIsInternal;
    friend bool operator==(const AppFolderFacts&, const AppFolderFacts&) = default;
};

struct AppFolderReading {
    AppFolderKind kind = AppFolderKind::elsewhere;
    AppFolderFilesystem filesystem = AppFolderFilesystem::other;
    bool ignoresOwnership = false;
    bool onExternalDrive = false;

    /// Neither an external nor a network volume.
    bool isOnTheStartupDisk() const noexcept;
    /// "app folder: <kind> on <file system>[, ownership-ignored]", for diagnostics.
    std::string words() const;

    friend bool operator==(const AppFolderReading&, const AppFolderReading&) = default;
};

/// Where `facts` reads from; tests give a mount table and a sysfs tree of their own.
struct AppFolderSources {
    std::function<std::vector<MountedVolume>()> mountTable = [] { return mount_table::read(); };
    std::filesystem::path sysRoot = "/sys";
    /// The current user's home folder.
    std::function<std::filesystem::path()> home;
};

namespace app_folder_kind {

inline constexpr std::array<AppFolderKind, 9> allCases = {
    AppFolderKind::applicationsFolder,          AppFolderKind::homeApplicationsFolder,
    AppFolderKind::desktopDocumentsOrDownloads, AppFolderKind::cloudSyncedFolder,
    AppFolderKind::elsewhereInHome,             AppFolderKind::anotherPersonsHome,
    AppFolderKind::externalVolume,              AppFolderKind::networkVolume,
    AppFolderKind::elsewhere};

/// The mount points that count as the startup disk.
inline constexpr std::array<std::string_view, 2> startupDiskMountPoints = {"/",
                                                                           "/System/Volumes/Data"};

/// "applications-folder" and its kin.
std::string_view rawValue(AppFolderKind kind) noexcept;
std::optional<AppFolderKind> fromRawValue(std::string_view raw) noexcept;

/// The facts of a volume found holding the folder (nothing: the folder could not be described,
/// which reads as the startup disk, local, with no file-system name).
AppFolderFacts factsOn(const std::optional<MountedVolume>& volume, std::string homeFolder);
/// The facts of the folder at `folder` on this machine.
AppFolderFacts facts(const std::filesystem::path& folder, const AppFolderSources& sources = {});
AppFolderKind kind(std::string_view folder, const AppFolderFacts& facts);
AppFolderReading reading(std::string_view folder, const AppFolderFacts& facts);
/// `facts`, then the reading of the folder's path.
AppFolderReading read(const std::filesystem::path& folder, const AppFolderSources& sources = {});

}  // namespace app_folder_kind

namespace app_folder_filesystem {

inline constexpr std::array<AppFolderFilesystem, 15> allCases = {
    AppFolderFilesystem::apfs,   AppFolderFilesystem::hfs,    AppFolderFilesystem::exfat,
    AppFolderFilesystem::msdos,  AppFolderFilesystem::ntfs,   AppFolderFilesystem::cd9660,
    AppFolderFilesystem::udf,    AppFolderFilesystem::smbfs,  AppFolderFilesystem::nfs,
    AppFolderFilesystem::afpfs,  AppFolderFilesystem::webdav, AppFolderFilesystem::autofs,
    AppFolderFilesystem::nullfs, AppFolderFilesystem::devfs,  AppFolderFilesystem::other};

/// "apfs" ... "other-filesystem".
std::string_view rawValue(AppFolderFilesystem filesystem) noexcept;
/// The case named (case-insensitively) by `name`; `other` for anything else, for an empty name
/// and for a name with any character but ASCII letters and digits.
AppFolderFilesystem named(std::string_view name);
/// A mount table's type name in the names `named` knows ("vfat" -> "msdos"); others unchanged.
std::string fromMountType(std::string_view type);

}  // namespace app_folder_filesystem

}  // namespace quellmark
