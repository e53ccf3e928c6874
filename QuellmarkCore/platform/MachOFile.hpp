#pragma once
// A bounds-checked reader of Mach-O executables and universal (fat) files, in place of the
// platform's binary facilities. It reads the file through positioned reads only: nothing is
// loaded, mapped or executed.
//
// What it understands: the fat header with 32-bit (0xCAFEBABE) and 64-bit (0xCAFEBABF) entries,
// and single-architecture images of 32 bits (0xFEEDFACE) and 64 bits (0xFEEDFACF) in either byte
// order; the load-command table; segments (LC_SEGMENT, LC_SEGMENT_64) with their sections. Every
// offset and size taken from the file is checked against the file and the slice with arithmetic
// that cannot overflow; anything that does not fit gives "no reading" (nullopt), never a read
// outside the file. Read errors of the file itself throw MachOReadError so callers can tell a
// malformed file (a stable answer) from a failing disk (worth trying again).
//
// Thread contract: a MachOFile owns one descriptor and is used by one thread at a time; distinct
// objects (even of the same path) may be used on different threads at once.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "QuellmarkCore/support/Error.hpp"

namespace quellmark::macho {

inline constexpr std::int32_t kCpuTypeX86_64 = 0x01000007;  // 16,777,223
inline constexpr std::int32_t kCpuTypeArm64 = 0x0100000C;   // 16,777,228

inline constexpr std::uint32_t kFatMagic = 0xCAFEBABE;
inline constexpr std::uint32_t kFatMagic64 = 0xCAFEBABF;
inline constexpr std::uint32_t kMagic32 = 0xFEEDFACE;
inline constexpr std::uint32_t kMagic64 = 0xFEEDFACF;

inline constexpr std::uint32_t kLoadCommandSegment = 0x1;
inline constexpr std::uint32_t kLoadCommandSegment64 = 0x19;
inline constexpr std::uint32_t kLoadCommandCodeSignature = 0x1D;

/// Section types (the low byte of a section's flags) that occupy no bytes in the file.
bool isZeroFillSectionType(std::uint32_t flags);

/// Reading the file failed (not: the file is malformed).
class MachOReadError : public QuellmarkError {
  public:
    using QuellmarkError::QuellmarkError;
};

/// One architecture of a file: the whole file for a single-architecture image.
struct Slice {
    std::int32_t cpuType = 0;
    std::int32_t cpuSubtype = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    friend bool operator==(const Slice&, const Slice&) = default;
};

/// The fat header's entries, or the single image seen as one slice.
struct SliceTable {
    bool isFat = false;
    std::vector<Slice> slices;
};

struct Section {
    std::string segmentName;  // up to the first NUL, ill-formed UTF-8 repaired
    std::string sectionName;
    std::uint64_t size = 0;
    std::uint32_t fileOffset = 0;  // from the start of the slice
    std::uint32_t flags = 0;
};

struct LoadCommand {
    std::uint32_t kind = 0;
    std::uint64_t offsetInTable = 0;  // from the start of the load-command table
    std::uint32_t size = 0;
};

/// A slice's header and its load-command table, read whole.
class Image {
  public:
    Slice slice;
    bool is64Bit = false;
    bool swapped = false;  // the image is big-endian
    std::int32_t cpuType = 0;
    std::uint32_t fileType = 0;
    std::uint32_t commandCount = 0;
    std::vector<std::uint8_t> commandTable;

    /// Size of the Mach-O header before the table: 28 bytes (32-bit) or 32 bytes (64-bit).
    std::uint64_t headerSize() const { return is64Bit ? 32 : 28; }
    /// The commands in order; nullopt when one is shorter than 8 bytes or leaves the table.
    std::optional<std::vector<LoadCommand>> loadCommands() const;
    /// Sections of every segment command in order; nullopt when a segment's section list does not
    /// fit its command.
    std::optional<std::vector<Section>> sections() const;
    /// A 32-bit number of the image's byte order at `offset` of the table (bounds checked).
    std::optional<std::uint32_t> tableWord(std::uint64_t offset) const;
    std::optional<std::uint64_t> tableDoubleWord(std::uint64_t offset) const;
};

/// Limits the reader applies to what the file claims.
struct Limits {
    std::uint32_t maxFatArchitectures = 20;
    std::uint32_t maxLoadCommandBytes = 1024 * 1024;
};

class MachOFile {
  public:
    /// Opens for reading only (non-blocking, closed on exec). nullopt when the file cannot be
    /// opened or is not a regular file.
    static std::optional<MachOFile> open(const std::filesystem::path& path);

    MachOFile(MachOFile&& other) noexcept;
    MachOFile& operator=(MachOFile&& other) noexcept;
    MachOFile(const MachOFile&) = delete;
    MachOFile& operator=(const MachOFile&) = delete;
    ~MachOFile();

    std::uint64_t size() const noexcept { return size_; }
    std::int64_t modificationSeconds() const noexcept { return mtimeSeconds_; }
    std::int64_t modificationNanoseconds() const noexcept { return mtimeNanoseconds_; }

    /// Up to `length` bytes at `offset`; fewer only at the end of the file. Throws MachOReadError
    /// when the read fails.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length) const;

    /// The fat entries (each within the file) or the one single-architecture image. nullopt for
    /// files that are neither, and for fat files whose count or entries do not fit.
    std::optional<SliceTable> slices(const Limits& limits = {}) const;
    /// The entry for `cpuType`, else the first.
    static const Slice* choose(const SliceTable& table, std::int32_t cpuType);

    /// The image in `slice`: its header (32 or 64 bits, either byte order) and load-command table
    /// (at most `limits.maxLoadCommandBytes`, inside the slice and the file). nullopt otherwise.
    std::optional<Image> image(const Slice& slice, const Limits& limits = {}) const;

  private:
    MachOFile(int fd, std::uint64_t size, std::int64_t seconds, std::int64_t nanoseconds)
        : fd_(fd), size_(size), mtimeSeconds_(seconds), mtimeNanoseconds_(nanoseconds) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t mtimeSeconds_ = 0;
    std::int64_t mtimeNanoseconds_ = 0;
};

/// `offset + length <= limit` without overflow.
constexpr bool fitsWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

/// Byte-order helpers over a span, bounds checked.
std::optional<std::uint32_t> readBigEndian32(std::span<const std::uint8_t> bytes,
                                             std::size_t offset);
std::optional<std::uint64_t> readBigEndian64(std::span<const std::uint8_t> bytes,
                                             std::size_t offset);
std::optional<std::uint32_t> readLittleEndian32(std::span<const std::uint8_t> bytes,
                                                std::size_t offset);
std::optional<std::uint64_t> readLittleEndian64(std::span<const std::uint8_t> bytes,
                                                std::size_t offset);

}  // namespace quellmark::macho
