#pragma once
// Bounds-checked integer reads over untrusted bytes, private to the readers of zip entries and
// Mach-O files. Every read answers nullopt rather than touch a byte outside the span.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quellmark::binary {

/// `offset + length <= limit`, without overflow.
constexpr bool fitsWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

template <std::size_t Width, bool BigEndian>
std::optional<std::uint64_t> readUnsigned(std::span<const std::uint8_t> bytes,
                                          std::uint64_t offset) {
    if (!fitsWithin(offset, Width, bytes.size())) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < Width; ++i) {
        const std::uint64_t byte = bytes[static_cast<std::size_t>(offset) + i];
        value |= BigEndian ? byte << (8 * (Width - 1 - i)) : byte << (8 * i);
    }
    return value;
}

inline std::optional<std::uint16_t> littleEndian16(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t offset) {
    auto v = readUnsigned<2, false>(bytes, offset);
    return v ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*v)) : std::nullopt;
}
inline std::optional<std::uint32_t> littleEndian32(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t offset) {
    auto v = readUnsigned<4, false>(bytes, offset);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}
inline std::optional<std::uint64_t> littleEndian64(std::span<const std::uint8_t> bytes,
                                                   std::uint64_t offset) {
    return readUnsigned<8, false>(bytes, offset);
}
inline std::optional<std::uint32_t> bigEndian32(std::span<const std::uint8_t> bytes,
                                                std::uint64_t offset) {
    auto v = readUnsigned<4, true>(bytes, offset);
    return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}
inline std::optional<std::uint64_t> bigEndian64(std::span<const std::uint8_t> bytes,
                                                std::uint64_t offset) {
    return readUnsigned<8, true>(bytes, offset);
}

}  // namespace quellmark::binary
