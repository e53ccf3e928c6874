#pragma once
// The system's mount table, read from /proc/self/mountinfo.
//
// Each entry carries the mount point, the file-system type name, the device numbers and flags:
// - local: not a network file system (NFS, SMB/CIFS, sshfs and the like, by type name);
// - read-only: the mount or its file system is mounted "ro";
// - browsable: shown to the user; kernel pseudo file systems and mounts marked "x-gvfs-hide"
//   are not;
// - ignores ownership: a file system without owners of its own (FAT, exFAT, NTFS), whose files
//   all read as the mounting user's, or a network mount told not to check permissions
//   ("noperm").
// Whether a volume sits on an internal bus is left absent by the parser; `internalFlag` reads it
// from the block device's "removable" mark in sysfs ("/sys/block/<disk>/removable").
//
// Thread contract: free functions without state; any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

struct MountedVolume {
    std::string mountPoint;
    std::string filesystem;
    bool isLocal = false;
    bool isReadOnly = false;
    bool isBrowsable = false;
    std::optional<bool> isInternal;
    /// "<major>:<minor>" of the mounted device.
    std::string device{};
    bool ignoresOwnership = false;
    friend bool operator==(const MountedVolume&, const MountedVolume&) = default;
};

namespace mount_table {

/// The entries of a mountinfo text, in table order; malformed lines are skipped.
std::vector<MountedVolume> parseMountInfo(std::string_view text);

/// This process's mount table; empty when it cannot be read.
std::vector<MountedVolume> read();

/// The volume holding the absolute `path`: the entry with the longest mount point that contains
/// it (a later entry wins over an earlier one at the same point, as it hides it); nothing when no
/// entry does.
std::optional<MountedVolume> holding(std::string_view path, const std::vector<MountedVolume>& volumes);

/// Whether the volume's disk is internal, from "<sysRoot>/dev/block/<device>" (a partition's
/// disk is its parent) and that disk's "removable" mark: "0" internal, "1" not; absent when
/// either cannot be read.
std::optional<bool> internalFlag(const MountedVolume& volume, const std::filesystem::path& sysRoot);

}  // namespace mount_table

}  // namespace quellmark
