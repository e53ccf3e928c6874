#pragma once
// Unpacks a zip archive or a tarball into a work folder, in process, with libarchive.
//
// Nothing an archive holds may land outside the work folder: entry names that are absolute or hold
// a ".." component are refused before anything is written (with the texts the failure wording
// reads), links whose target leads outside the folder are refused, hard links to links are
// refused, device nodes, FIFOs and sockets are refused, and the number of entries and the unpacked
// bytes are capped (the cap on bytes is counted while writing, so a size the archive lies about
// does not help; it is the smaller of a fixed cap and a multiple of the archive's own size). The
// volume keeps a free-space floor: the declared sizes are checked against it first, and the
// volume is asked again while writing. Once written, the tree is walked: every link is followed
// through its real chain of links and must end inside the folder, and no file or folder keeps
// set-id, sticky, group-write or other-write bits, whatever the umask.
//
// Thread contract: blocking; any worker thread, never the main thread. Holds no state.

#include "QuellmarkCore/install/ArchiveFormat.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

class DiskSpace;

struct UnpackLimits {
    /// Far above any application bundle, far below what fills a disk with empty files.
    std::uint64_t maxEntries = 500'000;
    /// Unpacked bytes, counted as they are written.
    std::uint64_t maxBytes = std::uint64_t{32} << 30;
    /// Unpacked bytes allowed per byte of the archive. Application archives unpack to two to five
    /// times their size and text-heavy bundles to about twenty; a hundred leaves room for any of
    /// them, while a decompression bomb needs a thousand and more to fill a disk from a small file.
    std::uint64_t maxExpansion = 100;
    /// Whatever the ratio, an archive may unpack to this many bytes (a small archive of a few
    /// highly compressible files).
    std::uint64_t expansionAllowanceBytes = std::uint64_t{8} << 20;
    /// Free bytes the volume keeps after unpacking, the downloader's floor.
    std::int64_t minimumFreeBytes = 2'000'000'000;
    /// Bytes written between two readings of the volume's free space.
    std::uint64_t spaceCheckBytes = std::uint64_t{8} << 20;

    /// The most an archive of `archiveBytes` may unpack to.
    std::uint64_t byteCap(std::uint64_t archiveBytes) const noexcept;
};

namespace archive_unpacker {

/// The entry names of the archive, in the archive's order. Throws `ExtractError::toolFailed` for
/// an archive that cannot be read, `CancelledError` when the test turns true.
std::vector<std::string> entryNames(const std::filesystem::path& archive, ArchiveFormat format,
                                    const ExtractCancellationTest& isCancelled);

/// True for a name that begins with "/" or has a component that is exactly "..".
bool isUnsafeEntryName(const std::string& name);

/// Throws `toolFailed` naming the first unsafe entry, worded for the archive's format.
void rejectUnsafeEntries(const std::vector<std::string>& names, ArchiveFormat format);

/// Follows `relative` (a path below `root`, which must be canonical) as the system would, reading
/// every link met on the way and continuing through its target: true when the walk never climbs
/// above `root`. An absolute target leads outside, unless `absoluteTargetsRooted` and it names a
/// place under `root`. A chain of more than 40 links is a loop, which leads nowhere.
bool resolvesInside(const std::filesystem::path& root, const std::filesystem::path& relative,
                    bool absoluteTargetsRooted = false);

/// The first link below `root` (canonical) whose chain leads outside it, relative to `root`, in
/// the walk's order; nothing when every link stays inside.
std::optional<std::string> linkLeading(const std::filesystem::path& root, bool absoluteTargetsRooted = false);

/// Screens the names and unpacks every entry into `workDirectory` (which must exist). Throws
/// `ExtractError::toolFailed` for a refused or unreadable archive, `CancelledError` when the test
/// turns true between blocks. What was written before a failure stays; the caller removes the
/// folder.
void unpack(const std::filesystem::path& archive, ArchiveFormat format,
            const std::filesystem::path& workDirectory, const ExtractCancellationTest& isCancelled,
            const DiskSpace& diskSpace, const UnpackLimits& limits = {});

}  // namespace archive_unpacker

}  // namespace quellmark
