#pragma once
// Packed IP-to-country tables made in the test, and their xz form.
#include <lzma.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quellmark::testing {

struct PackedCountryTable {
    std::string magic = "QMIP";
    std::uint32_t version = 1;
    std::vector<std::string> codes{"ZZ", "US", "DE", "JP"};
    std::string month = "2026-06";  // up to 8 bytes, NUL-padded
    std::vector<std::pair<std::uint32_t, std::uint8_t>> v4{
        {0, 0}, {0x08000000, 1}, {0x08080800, 2}, {0x08080900, 1}, {0x09000000, 0}};
    std::vector<std::pair<std::uint64_t, std::uint8_t>> v6{
        {0, 0}, {0x2001020000000000ULL, 3}, {0x2A00145000000000ULL, 2}, {0x2A00145100000000ULL, 0}};

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(magic.begin(), magic.end());
        const auto put = [&out](std::uint64_t value, int width) {
            for (int i = width - 1; i >= 0; --i) {
                out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
            }
        };
        put(version, 4);
        put(codes.size(), 4);
        put(v4.size(), 4);
        put(v6.size(), 4);
        for (std::size_t i = 0; i < 8; ++i) {
            out.push_back(i < month.size() ? static_cast<std::uint8_t>(month[i]) : 0);
        }
        for (const auto& code : codes) {
            out.insert(out.end(), code.begin(), code.end());
        }
        for (const auto& range : v4) {
            put(range.first, 4);
        }
        for (const auto& range : v4) {
            out.push_back(range.second);
        }
        for (const auto& range : v6) {
            put(range.first, 8);
        }
        for (const auto& range : v6) {
            out.push_back(range.second);
        }
        return out;
    }
};

inline std::vector<std::uint8_t> xzCompressed(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out(lzma_stream_buffer_bound(bytes.size()));
    std::size_t written = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, bytes.data(), bytes.size(),
                                out.data(), &written, out.size()) != LZMA_OK) {
        throw std::runtime_error("xz compression failed");
    }
    out.resize(written);
    return out;
}

}  // namespace quellmark::testing
