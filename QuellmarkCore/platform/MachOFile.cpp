#include "QuellmarkCore/platform/MachOFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark::macho {
namespace {

constexpr std::size_t kFatEntrySize32 = 20;
constexpr std::size_t kFatEntrySize64 = 32;
constexpr std::size_t kSegment64CommandSize = 72;
constexpr std::size_t kSection64Size = 80;
constexpr std::size_t kSegment32CommandSize = 56;
constexpr std::size_t kSection32Size = 68;

// A fixed-size name field: up to its first NUL, decoded with repair.
std::string nameField(std::span<const std::uint8_t> bytes, std::size_t offset) {
    const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
    std::size_t length = 0;
    while (length < 16 && start[length] != '\0') {
        ++length;
    }
    return unicode::sanitizedUtf8(std::string_view(start, length));
}

}  // namespace

bool isZeroFillSectionType(std::uint32_t flags) {
    const std::uint32_t type = flags & 0xFFu;
    return type == 0x1 || type == 0xC || type == 0x12;
}

std::optional<std::uint32_t> readBigEndian32(std::span<const std::uint8_t> bytes,
                                             std::size_t offset) {
    if (!fitsWithin(offset, 4, bytes.size())) {
        return std::nullopt;
    }
    const auto* p = bytes.data() + offset;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::optional<std::uint64_t> readBigEndian64(std::span<const std::uint8_t> bytes,
                                             std::size_t offset) {
    const auto high = readBigEndian32(bytes, offset);
    const auto low = offset <= SIZE_MAX - 4 ? readBigEndian32(bytes, offset + 4) : std::nullopt;
    if (!high || !low) {
        return std::nullopt;
    }
    return (std::uint64_t{*high} << 32) | *low;
}

std::optional<std::uint32_t> readLittleEndian32(std::span<const std::uint8_t> bytes,
                                                std::size_t offset) {
    if (!fitsWithin(offset, 4, bytes.size())) {
        return std::nullopt;
    }
    const auto* p = bytes.data() + offset;
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
           std::uint32_t{p[0]};
}

std::optional<std::uint64_t> readLittleEndian64(std::span<const std::uint8_t> bytes,
                                                std::size_t offset) {
    const auto low = readLittleEndian32(bytes, offset);
    const auto high = offset <= SIZE_MAX - 4 ? readLittleEndian32(bytes, offset + 4) : std::nullopt;
    if (!high || !low) {
        return std::nullopt;
    }
    return (std::uint64_t{*high} << 32) | *low;
}

// --- Image ---

std::optional<std::uint32_t> Image::tableWord(std::uint64_t offset) const {
    if (offset > commandTable.size()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(offset);
    return swapped ? readBigEndian32(commandTable, at) : readLittleEndian32(commandTable, at);
}

std::optional<std::uint64_t> Image::tableDoubleWord(std::uint64_t offset) const {
    if (offset > commandTable.size()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(offset);
    return swapped ? readBigEndian64(commandTable, at) : readLittleEndian64(commandTable, at);
}

std::optional<std::vector<LoadCommand>> Image::loadCommands() const {
    std::vector<LoadCommand> commands;
    std::uint64_t offset = 0;
    for (std::uint32_t index = 0; index < commandCount; ++index) {
        if (!fitsWithin(offset, 8, commandTable.size())) {
            return std::nullopt;
        }
        const auto kind = tableWord(offset);
        const auto size = tableWord(offset + 4);
        if (!kind || !size || *size < 8 || !fitsWithin(offset, *size, commandTable.size())) {
            return std::nullopt;
        }
        commands.push_back({*kind, offset, *size});
        offset += *size;
    }
    return commands;
}

std::optional<std::vector<Section>> Image::sections() const {
    const auto commands = loadCommands();
    if (!commands) {
        return std::nullopt;
    }
    const std::uint32_t segmentKind = is64Bit ? kLoadCommandSegment64 : kLoadCommandSegment;
    const std::size_t commandSize = is64Bit ? kSegment64CommandSize : kSegment32CommandSize;
    const std::size_t sectionSize = is64Bit ? kSection64Size : kSection32Size;
    const std::size_t countOffset = is64Bit ? 64 : 48;

    std::vector<Section> sections;
    const std::span<const std::uint8_t> table(commandTable);
    for (const LoadCommand& command : *commands) {
        if (command.kind != segmentKind) {
            continue;
        }
        if (command.size < commandSize) {
            return std::nullopt;
        }
        const auto count = tableWord(command.offsetInTable + countOffset);
        if (!count || std::uint64_t{*count} * sectionSize + commandSize > command.size) {
            return std::nullopt;
        }
        for (std::uint32_t index = 0; index < *count; ++index) {
            const std::uint64_t at = command.offsetInTable + commandSize + index * sectionSize;
            const auto record = table.subspan(static_cast<std::size_t>(at), sectionSize);
            Section section;
            section.sectionName = nameField(record, 0);
            section.segmentName = nameField(record, 16);
            if (is64Bit) {
                section.size = *tableDoubleWord(at + 40);
                section.fileOffset = *tableWord(at + 48);
                section.flags = *tableWord(at + 64);
            } else {
                section.size = *tableWord(at + 36);
                section.fileOffset = *tableWord(at + 40);
                section.flags = *tableWord(at + 56);
            }
            sections.push_back(std::move(section));
        }
    }
    return sections;
}

// --- MachOFile ---

std::optional<MachOFile> MachOFile::open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return MachOFile(fd, static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
                     status.st_mtim.tv_nsec);
}

MachOFile::MachOFile(MachOFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      mtimeSeconds_(other.mtimeSeconds_),
      mtimeNanoseconds_(other.mtimeNanoseconds_) {}

MachOFile& MachOFile::operator=(MachOFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        mtimeSeconds_ = other.mtimeSeconds_;
        mtimeNanoseconds_ = other.mtimeNanoseconds_;
    }
    return *this;
}

MachOFile::~MachOFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::vector<std::uint8_t> MachOFile::read(std::uint64_t offset, std::size_t length) const {
    std::vector<std::uint8_t> bytes(length);
    std::size_t done = 0;
    while (done < length) {
        if (offset > static_cast<std::uint64_t>(INT64_MAX) - done) {
            break;
        }
        const ssize_t got =
            ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw MachOReadError("The executable could not be read.", std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<SliceTable> MachOFile::slices(const Limits& limits) const {
    if (size_ < 8) {
        return std::nullopt;
    }
    const auto head = read(0, 8);
    if (head.size() < 8) {
        return std::nullopt;
    }
    const std::uint32_t magic = *readBigEndian32(head, 0);
    if (magic == kFatMagic || magic == kFatMagic64) {
        const std::size_t entrySize = magic == kFatMagic ? kFatEntrySize32 : kFatEntrySize64;
        const std::uint32_t count = *readBigEndian32(head, 4);
        if (count == 0 || count > limits.maxFatArchitectures) {
            return std::nullopt;
        }
        const std::uint64_t tableSize = std::uint64_t{count} * entrySize;
        if (!fitsWithin(8, tableSize, size_)) {
            return std::nullopt;
        }
        const auto table = read(8, static_cast<std::size_t>(tableSize));
        if (table.size() < tableSize) {
            return std::nullopt;
        }
        SliceTable result{true, {}};
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::size_t at = index * entrySize;
            Slice slice;
            slice.cpuType = static_cast<std::int32_t>(*readBigEndian32(table, at));
            slice.cpuSubtype = static_cast<std::int32_t>(*readBigEndian32(table, at + 4));
            if (entrySize == kFatEntrySize32) {
                slice.offset = *readBigEndian32(table, at + 8);
                slice.size = *readBigEndian32(table, at + 12);
            } else {
                slice.offset = *readBigEndian64(table, at + 8);
                slice.size = *readBigEndian64(table, at + 16);
            }
            if (!fitsWithin(slice.offset, slice.size, size_)) {
                return std::nullopt;
            }
            result.slices.push_back(slice);
        }
        return result;
    }
    const std::uint32_t littleMagic = *readLittleEndian32(head, 0);
    const bool swapped = magic == kMagic32 || magic == kMagic64;
    if (!swapped && littleMagic != kMagic32 && littleMagic != kMagic64) {
        return std::nullopt;
    }
    Slice slice;
    slice.cpuType = static_cast<std::int32_t>(swapped ? *readBigEndian32(head, 4)
                                                      : *readLittleEndian32(head, 4));
    slice.offset = 0;
    slice.size = size_;
    return SliceTable{false, {slice}};
}

const Slice* MachOFile::choose(const SliceTable& table, std::int32_t cpuType) {
    for (const Slice& slice : table.slices) {
        if (slice.cpuType == cpuType) {
            return &slice;
        }
    }
    return table.slices.empty() ? nullptr : &table.slices.front();
}

std::optional<Image> MachOFile::image(const Slice& slice, const Limits& limits) const {
    if (!fitsWithin(slice.offset, slice.size, size_) || slice.size < 28) {
        return std::nullopt;
    }
    const auto header =
        read(slice.offset, static_cast<std::size_t>(std::min<std::uint64_t>(32, slice.size)));
    if (header.size() < 28) {
        return std::nullopt;
    }
    Image image;
    image.slice = slice;
    const std::uint32_t littleMagic = *readLittleEndian32(header, 0);
    const std::uint32_t bigMagic = *readBigEndian32(header, 0);
    if (littleMagic == kMagic64 || littleMagic == kMagic32) {
        image.is64Bit = littleMagic == kMagic64;
        image.swapped = false;
    } else if (bigMagic == kMagic64 || bigMagic == kMagic32) {
        image.is64Bit = bigMagic == kMagic64;
        image.swapped = true;
    } else {
        return std::nullopt;
    }
    if (image.is64Bit && header.size() < 32) {
        return std::nullopt;
    }
    auto word = [&](std::size_t at) {
        return image.swapped ? *readBigEndian32(header, at) : *readLittleEndian32(header, at);
    };
    image.cpuType = static_cast<std::int32_t>(word(4));
    image.fileType = word(12);
    image.commandCount = word(16);
    const std::uint32_t tableSize = word(20);
    const std::uint64_t start = image.headerSize();
    if (tableSize > limits.maxLoadCommandBytes || !fitsWithin(start, tableSize, slice.size) ||
        !fitsWithin(slice.offset + start, tableSize, size_)) {
        return std::nullopt;
    }
    image.commandTable = read(slice.offset + start, tableSize);
    if (image.commandTable.size() < tableSize) {
        return std::nullopt;
    }
    return image;
}

}  // namespace quellmark::macho
