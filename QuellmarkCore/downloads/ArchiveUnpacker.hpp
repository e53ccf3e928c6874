#pragma once
// Unpacks a zip archive or a tarball into a work folder, in process, with libarchive.
//
// Nothing an archive holds may land outside the work folder: entry names that are absolute or hold
// a ".." component are refused before anything is written (with the texts the failure wording
// reads), links whose target leads outside the folder are refused, device nodes, FIFOs and sockets
// are refused, set-id bits are cleared, and the number of entries and the unpacked bytes are
// capped (the cap on bytes is counted while writing, so a size the archive lies about does not
// help). The free space of the folder's volume is checked against the declared sizes first.
//
// Thread contract: blocking; any worker thread, never the main thread. Holds no state.

#include "QuellmarkCore/downloads/ArchiveFormat.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellmark {

class DiskSpace;

struct UnpackLimits {
    /// Far above any application bundle, far below what fills a disk with empty files.
    std::uint64_t maxEntries = 500'000;
    /// Unpacked bytes, counted as they are written.
    std::uint64_t maxBytes = std::uint64_t{32} << 30;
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

/// Screens the names and unpacks every entry into `workDirectory` (which must exist). Throws
/// `ExtractError::toolFailed` for a refused or unreadable archive, `CancelledError` when the test
/// turns true between blocks. What was written before a failure stays; the caller removes the
/// folder.
void unpack(const std::filesystem::path& archive, ArchiveFormat format,
            const std::filesystem::path& workDirectory, const ExtractCancellationTest& isCancelled,
            const DiskSpace& diskSpace, const UnpackLimits& limits = {});

}  // namespace archive_unpacker

}  // namespace quellmark
