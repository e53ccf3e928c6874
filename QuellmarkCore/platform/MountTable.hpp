#pragma once
// The system's mount table, read from /proc/self/mountinfo.
//
// Each entry carries the mount point, the file-system type name and three flags:
// - local: not a network file system (NFS, SMB/CIFS, sshfs and the like, by type name);
// - read-only: the mount or its file system is mounted "ro";
// - browsable: shown to the user; kernel pseudo file systems and mounts marked "x-gvfs-hide"
//   are not.
// Whether a volume sits on an internal or an external bus is not known here (left absent).
//
// Thread contract: free functions without state; any thread.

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
    friend bool operator==(const MountedVolume&, const MountedVolume&) = default;
};

namespace mount_table {

/// The entries of a mountinfo text, in table order; malformed lines are skipped.
std::vector<MountedVolume> parseMountInfo(std::string_view text);

/// This process's mount table; empty when it cannot be read.
std::vector<MountedVolume> read();

}  // namespace mount_table

}  // namespace quellmark
