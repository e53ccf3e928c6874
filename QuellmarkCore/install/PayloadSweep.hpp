#pragma once
// The update engine's leftovers in the support folder: the downloads under "Staging" and the
// unpacked payloads under "Work", one entry per application named by its file-system key. This
// measures them, removes one application's entry when the engine discards it, sweeps old or all
// entries that no running update needs, sets entries aside into a clearing folder (a fast move
// while the engine is held still) and empties that folder afterwards.
//
// An entry is a direct child of a root folder; its key is its name. Entries whose key is kept
// (the applications whose payloads the engine holds) are never swept or set aside.
//
// Removal is confined: `remove` refuses anything that does not lie inside the folder it is given
// (the support folder, or the backups folder for a backup), never follows a symbolic link, and
// never descends into another volume mounted below the item (a disk image still attached from a
// payload), which it leaves in place. A folder left read-only is forced: the owner's read, write
// and search bits are added to every folder below it and the removal tried once more.
//
// Nothing here throws: every file-system failure is absorbed (an unreadable root is skipped or
// counts 0, a failed move leaves the entry, a failed removal is left for the next sweep).
//
// Thread contract: functions without state; they block on the file system, so call them off the
// main thread. Several may run at once on different folders.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/install/TemporaryFiles.hpp"

namespace quellmark::PayloadSweep {

/// The age from which the launch and daily sweeps take an entry.
inline constexpr std::chrono::seconds launchAge{86'400};

using Date = std::chrono::system_clock::time_point;

/// The file-system keys of these application ids.
std::set<std::string> keys(const std::set<std::string>& inUse);

/// Removes the application's entry from every root.
void discard(std::string_view appId, const std::vector<std::filesystem::path>& roots,
             const std::filesystem::path& supportFolder);

/// Every entry of the roots, split by whether its key is kept. Logical file sizes.
TemporaryFiles measure(const std::vector<std::filesystem::path>& roots,
                       const std::set<std::string>& keeping);

/// All bytes of all entries of the roots, keeping nothing.
std::int64_t size(const std::vector<std::filesystem::path>& roots);

/// Logical size of one entry: a regular file's size, or the sum of the regular files below a
/// folder (hidden ones and package contents included, symbolic links counting nothing).
std::int64_t bytes(const std::filesystem::path& entry);

/// The entries a sweep takes: not kept, and last modified at least `olderThan` before `now` (an
/// entry whose date cannot be read counts as very old; 0 takes every entry not kept). Only the
/// entry's own date counts, not those of the files inside it.
std::vector<std::filesystem::path> reclaimable(const std::filesystem::path& root,
                                               std::chrono::seconds olderThan,
                                               const std::set<std::string>& keeping, Date now);

/// Removes the entries `reclaimable` gives.
void sweep(const std::filesystem::path& root, std::chrono::seconds olderThan,
           const std::set<std::string>& keeping, Date now,
           const std::filesystem::path& supportFolder);

/// Moves the entries `reclaimable` gives into `target` (created with its parents) as
/// "<root name>-<entry name>-<new UUID>"; a failed move leaves the entry where it was.
void setAside(const std::filesystem::path& root, std::chrono::seconds olderThan,
              const std::set<std::string>& keeping, const std::filesystem::path& target, Date now);

/// Removes every entry of the folder, keeping the folder.
void empty(const std::filesystem::path& folder, const std::filesystem::path& supportFolder);

/// Removes one file or folder that lies inside `supportFolder`, forcing folders left read-only.
/// True when nothing is left at the path afterwards; false when something stayed, or when the
/// item is not inside the folder (nothing is touched then).
bool remove(const std::filesystem::path& item, const std::filesystem::path& supportFolder);

}  // namespace quellmark::PayloadSweep
