#include "QuellmarkCore/connections/IPCountryTable.hpp"

#include <lzma.h>

#include <fstream>
#include <iterator>
#include <system_error>

#ifndef QUELLMARK_RESOURCE_DIR
#define QUELLMARK_RESOURCE_DIR ""
#endif

namespace quellmark {

namespace {

constexpr std::size_t kIPCountryHeaderBytes = 28;
constexpr std::uint64_t kNat64High = 0x0064FF9B00000000ULL;
// The decoder's memory and the table's size are bounded well above the shipped table's (a few
// MB) so a damaged or hostile file cannot make it allocate without end.
constexpr std::uint64_t kXzMemoryLimit = 64ULL << 20;
constexpr std::size_t kPackedTableLimit = 64ULL << 20;
constexpr std::uintmax_t kCompressedFileLimit = 32ULL << 20;

std::uint32_t readBigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

std::uint64_t readBigEndian64(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return (std::uint64_t{readBigEndian32(bytes, at)} << 32) | readBigEndian32(bytes, at + 4);
}

std::optional<std::string> asciiText(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                     std::size_t to) {
    std::string text;
    for (auto i = from; i < to; ++i) {
        if (bytes[i] > 0x7F) {
            return std::nullopt;
        }
        text.push_back(static_cast<char>(bytes[i]));
    }
    return text;
}

// The greatest start not above `key`, as the table's binary search finds it; index 0 when the key
// lies below the first start.
template <class Start>
std::uint8_t rangeIndex(std::size_t count, Start key, auto startAt, auto indexAt) {
    if (count == 0 || key < startAt(0)) {
        return 0;
    }
    std::size_t lo = 0;
    std::size_t hi = count - 1;
    while (lo < hi) {
        const auto mid = (lo + hi + 1) / 2;
        if (key < startAt(mid)) {
            hi = mid - 1;
        } else {
            lo = mid;
        }
    }
    return indexAt(lo);
}

bool isCountryCodeText(const std::string& code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

}  // namespace

std::optional<IPCountryTable> IPCountryTable::fromPacked(std::vector<std::uint8_t> packed) {
    if (packed.size() < kIPCountryHeaderBytes) {
        return std::nullopt;
    }
    if (packed[0] != 'Q' || packed[1] != 'M' || packed[2] != 'I' || packed[3] != 'P') {
        return std::nullopt;
    }
    if (readBigEndian32(packed, 4) != 1) {
        return std::nullopt;
    }
    const std::uint64_t c = readBigEndian32(packed, 8);
    const std::uint64_t n4 = readBigEndian32(packed, 12);
    const std::uint64_t n6 = readBigEndian32(packed, 16);
    if (c < 1 || c > 256 || n4 == 0 || n6 == 0) {
        return std::nullopt;
    }
    // Counts below 2^32 keep this sum far inside 64 bits.
    if (packed.size() != kIPCountryHeaderBytes + 2 * c + 5 * n4 + 9 * n6) {
        return std::nullopt;
    }
    IPCountryTable table;
    for (std::size_t i = 0; i < c; ++i) {
        const auto at = kIPCountryHeaderBytes + 2 * i;
        auto code = asciiText(packed, at, at + 2);
        if (!code) {
            return std::nullopt;
        }
        table.codes.push_back(std::move(*code));
    }
    std::size_t monthEnd = 20;
    while (monthEnd < 28 && packed[monthEnd] != 0) {
        ++monthEnd;
    }
    auto month = asciiText(packed, 20, monthEnd);
    if (!month) {
        return std::nullopt;
    }
    table.sourceMonth = std::move(*month);
    table.ipv4RangeCount = n4;
    table.ipv6RangeCount = n6;
    table.v4Starts = kIPCountryHeaderBytes + 2 * c;
    table.v4Indexes = table.v4Starts + 4 * n4;
    table.v6Starts = table.v4Indexes + n4;
    table.v6Indexes = table.v6Starts + 8 * n6;
    table.packed = std::move(packed);
    return table;
}

std::optional<std::filesystem::path> IPCountryTable::bundledURL() {
    const std::filesystem::path folder(QUELLMARK_RESOURCE_DIR);
    if (folder.empty()) {
        return std::nullopt;
    }
    auto path = folder / "ip-country.bin";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path;
}

std::optional<IPCountryTable> IPCountryTable::loadBundled() {
    const auto path = bundledURL();
    if (!path) {
        return std::nullopt;
    }
    return load(*path);
}

std::optional<IPCountryTable> IPCountryTable::load(const std::filesystem::path& compressed) {
    std::error_code error;
    const auto size = std::filesystem::file_size(compressed, error);
    if (error || size > kCompressedFileLimit) {
        return std::nullopt;
    }
    std::ifstream in(compressed, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        return std::nullopt;
    }
    auto packed = decompress(bytes);
    if (!packed) {
        return std::nullopt;
    }
    return fromPacked(std::move(*packed));
}

std::optional<std::vector<std::uint8_t>> IPCountryTable::decompress(
    std::span<const std::uint8_t> compressed) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, kXzMemoryLimit, 0) != LZMA_OK) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    stream.next_in = compressed.data();
    stream.avail_in = compressed.size();
    constexpr std::size_t kChunk = 1 << 20;
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        if (out.size() >= kPackedTableLimit) {
            break;
        }
        const auto before = out.size();
        out.resize(std::min(before + kChunk, kPackedTableLimit));
        stream.next_out = out.data() + before;
        stream.avail_out = out.size() - before;
        result = lzma_code(&stream, LZMA_FINISH);
        out.resize(out.size() - stream.avail_out);
    }
    const bool whole = result == LZMA_STREAM_END && stream.avail_in == 0;
    lzma_end(&stream);
    if (!whole) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> IPCountryTable::countryCode(std::string_view address) const {
    const auto bits = IPAddressBits::parse(address);
    if (!bits) {
        return std::nullopt;
    }
    return countryCode(*bits);
}

std::optional<std::string> IPCountryTable::countryCode(const IPAddressBits& address) const {
    if (!address.isPublic()) {
        return std::nullopt;
    }
    const auto v4 = [this](std::uint32_t key) {
        return rangeIndex(
            ipv4RangeCount, key,
            [this](std::size_t i) { return readBigEndian32(packed, v4Starts + 4 * i); },
            [this](std::size_t i) { return packed[v4Indexes + i]; });
    };
    std::uint8_t index = 0;
    if (const auto* four = std::get_if<IPAddressBits::V4>(&address.bits)) {
        index = v4(four->value);
    } else {
        const auto& six = std::get<IPAddressBits::V6>(address.bits);
        const auto lowUpper = static_cast<std::uint32_t>(six.low >> 32);
        const bool mapped = six.high == 0 && lowUpper == 0xFFFF;
        const bool nat64 = six.high == kNat64High && lowUpper == 0;
        if (mapped || nat64) {
            index = v4(static_cast<std::uint32_t>(six.low));
        } else {
            index = rangeIndex(
                ipv6RangeCount, six.high,
                [this](std::size_t i) { return readBigEndian64(packed, v6Starts + 8 * i); },
                [this](std::size_t i) { return packed[v6Indexes + i]; });
        }
    }
    if (index == 0 || index >= codes.size()) {
        return std::nullopt;
    }
    return codes[index];
}

std::vector<std::string> IPCountryTable::countryCodes() const {
    if (codes.empty()) {
        return {};
    }
    return {codes.begin() + 1, codes.end()};
}

std::vector<std::string> IPCountryTable::integrityProblems() const {
    std::vector<std::string> problems;
    if (codes.empty() || codes.front() != "ZZ") {
        problems.emplace_back("index 0 is not the no-country code");
    }
    for (const auto& code : codes) {
        if (!isCountryCodeText(code)) {
            problems.push_back(code + " is not a country code");
        }
    }
    const auto family = [&](std::string_view name, std::size_t count, auto startAt,
                            std::size_t indexes) {
        if (count == 0) {
            return;
        }
        if (startAt(0) != 0) {
            problems.push_back(std::string(name) + " does not begin at zero");
        }
        std::size_t outOfOrder = 0;
        for (std::size_t i = 1; i < count; ++i) {
            if (!(startAt(i) > startAt(i - 1))) {
                ++outOfOrder;
            }
        }
        if (outOfOrder > 0) {
            problems.push_back(std::string(name) + " has " + std::to_string(outOfOrder) +
                               " starts out of order");
        }
        std::size_t unlisted = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (packed[indexes + i] >= codes.size()) {
                ++unlisted;
            }
        }
        if (unlisted > 0) {
            problems.push_back(std::string(name) + " has " + std::to_string(unlisted) +
                               " ranges with no listed country");
        }
    };
    family(
        "IPv4", ipv4RangeCount,
        [this](std::size_t i) { return std::uint64_t{readBigEndian32(packed, v4Starts + 4 * i)}; },
        v4Indexes);
    family(
        "IPv6", ipv6RangeCount,
        [this](std::size_t i) { return readBigEndian64(packed, v6Starts + 8 * i); }, v6Indexes);
    return problems;
}

}  // namespace quellmark
