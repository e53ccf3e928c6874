#include "QuellmarkCore/models/MachOCStrings.hpp"

#include "QuellmarkCore/platform/MachOFile.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <algorithm>
#include <string_view>

namespace quellmark {
namespace {

using Bytes = std::span<const std::uint8_t>;
using macho::fitsWithin;
using macho::kFatMagic;
using macho::kFatMagic64;
using macho::kMagic64;

constexpr auto bigEndian32 = macho::readBigEndian32;
constexpr auto bigEndian64 = macho::readBigEndian64;
constexpr auto littleEndian32 = macho::readLittleEndian32;
constexpr auto littleEndian64 = macho::readLittleEndian64;
constexpr std::uint32_t kSegment64 = macho::kLoadCommandSegment64;
constexpr std::uint32_t kMaxSlices = 20;
constexpr std::uint32_t kMaxLoadCommands = 4096;
constexpr std::uint64_t kHeaderSize = 32;
constexpr std::uint64_t kSegmentCommandSize = 72;
constexpr std::uint64_t kSectionHeaderSize = 80;
constexpr std::uint64_t kMaxStringSection = 65536;

// A NUL-padded 16-byte name; absent when its bytes leave the slice.
std::optional<std::string> name16(Bytes bytes, std::uint64_t offset) {
    if (!fitsWithin(offset, 16, bytes.size())) {
        return std::nullopt;
    }
    const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
    const std::string_view raw(start, 16);
    return unicode::sanitizedUtf8(raw.substr(0, raw.find('\0')));
}

std::vector<std::string> splitAtNul(Bytes bytes) {
    std::vector<std::string> out;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\0', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            out.push_back(unicode::sanitizedUtf8(text.substr(start, end - start)));
        }
        start = end + 1;
    }
    return out;
}

// The strings of the first `__TEXT,__cstring` section of one 64-bit slice.
std::optional<std::vector<std::string>> cStrings(Bytes slice) {
    if (littleEndian32(slice, 0) != kMagic64 || slice.size() < 24) {
        return std::nullopt;
    }
    const std::uint32_t commandCount = *littleEndian32(slice, 16);
    const std::uint64_t commandsSize = *littleEndian32(slice, 20);
    if (commandCount < 1 || commandCount > kMaxLoadCommands ||
        !fitsWithin(kHeaderSize, commandsSize, slice.size())) {
        return std::nullopt;
    }
    const std::uint64_t commandsEnd = kHeaderSize + commandsSize;
    std::uint64_t at = kHeaderSize;
    for (std::uint32_t index = 0; index < commandCount; ++index) {
        if (!fitsWithin(at, 8, commandsEnd)) {
            return std::nullopt;
        }
        const std::uint32_t command = *littleEndian32(slice, at);
        const std::uint64_t commandSize = *littleEndian32(slice, at + 4);
        if (commandSize < 8 || !fitsWithin(at, commandSize, commandsEnd)) {
            return std::nullopt;
        }
        if (command == kSegment64 && name16(slice, at + 8) == "__TEXT") {
            const auto sectionCount = littleEndian32(slice, at + 64);
            if (sectionCount && *sectionCount != 0 &&
                commandSize >= kSegmentCommandSize + kSectionHeaderSize * *sectionCount) {
                for (std::uint64_t s = 0; s < *sectionCount; ++s) {
                    const std::uint64_t header = at + kSegmentCommandSize + kSectionHeaderSize * s;
                    if (name16(slice, header) != "__cstring" ||
                        name16(slice, header + 16) != "__TEXT") {
                        continue;
                    }
                    const auto size = littleEndian64(slice, header + 40);
                    const auto offset = littleEndian32(slice, header + 48);
                    if (!size || !offset || *size > kMaxStringSection ||
                        !fitsWithin(*offset, *size, slice.size())) {
                        return std::nullopt;
                    }
                    return splitAtNul(slice.subspan(*offset, static_cast<std::size_t>(*size)));
                }
            }
        }
        at += commandSize;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::vector<std::string>>> MachOCStrings::sections(Bytes bytes) {
    const auto magic = bigEndian32(bytes, 0);
    if (!magic) {
        return std::nullopt;
    }
    std::vector<Bytes> slices;
    if (*magic == kFatMagic || *magic == kFatMagic64) {
        const auto count = bigEndian32(bytes, 4);
        if (!count || *count == 0 || *count > kMaxSlices) {
            return std::nullopt;
        }
        const bool wide = *magic == kFatMagic64;
        const std::uint64_t entrySize = wide ? 32 : 20;
        for (std::uint64_t i = 0; i < *count; ++i) {
            const std::uint64_t entry = 8 + i * entrySize;
            const auto offset = wide ? bigEndian64(bytes, entry + 8)
                                     : std::optional<std::uint64_t>(bigEndian32(bytes, entry + 8));
            const auto size = wide ? bigEndian64(bytes, entry + 16)
                                   : std::optional<std::uint64_t>(bigEndian32(bytes, entry + 12));
            if (!offset || !size || !fitsWithin(*offset, *size, bytes.size())) {
                return std::nullopt;
            }
            slices.push_back(
                bytes.subspan(static_cast<std::size_t>(*offset), static_cast<std::size_t>(*size)));
        }
    } else if (littleEndian32(bytes, 0) == kMagic64) {
        slices.push_back(bytes);
    } else {
        return std::nullopt;
    }

    std::vector<std::vector<std::string>> result;
    result.reserve(slices.size());
    for (const Bytes slice : slices) {
        auto strings = cStrings(slice);
        if (!strings) {
            return std::nullopt;
        }
        result.push_back(std::move(*strings));
    }
    return result;
}

}  // namespace quellmark
