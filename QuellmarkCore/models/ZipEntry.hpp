#pragma once
// Reads one named entry out of a zip archive found inside another application's bundle, without
// unpacking the archive (the locale entry of a Mozilla-family "omni.ja", for example).
//
// The archive is untrusted: every count, size and offset is checked with overflow-safe 64-bit
// arithmetic against the file size taken before reading, every read is of an exact range, and at
// most the 65,557-byte tail, the central directory (8 MiB at most), one local header and the
// entry's compressed bytes (the limit plus 64) are read. ZIP64 and multi-disk archives are not
// read. Stored and raw-DEFLATE entries are supported; a DEFLATE stream must fill exactly the size
// the central directory states. Anything malformed, oversized or unreadable gives nullopt.
//
// Thread contract: a pure function apart from its blocking file reads; any thread, at once. The
// file descriptor is local to the call.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quellmark {

class ZipEntry {
  public:
    ZipEntry() = delete;

    /// The uncompressed bytes of the entry named exactly `name` (case-sensitive, no path
    /// normalisation), when it is at most `limit` bytes long; nullopt otherwise. Symbolic links
    /// are not followed.
    static std::optional<std::vector<std::uint8_t>> read(std::string_view name,
                                                         const std::filesystem::path& archive,
                                                         std::size_t limit);
};

}  // namespace quellmark
