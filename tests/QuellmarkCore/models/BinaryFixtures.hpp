#pragma once
// Small binary files made byte by byte for the readers of zip entries and Mach-O files: every
// field those readers check can be overridden to make a malformed file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quellmark::fixtures {

inline void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline std::string deflateRaw(const std::string& data) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// A zip archive written field by field, with every field that the reader checks overridable.
struct ZipSpec {
    struct Entry {
        std::string name;
        std::string data;
        std::uint16_t method = 0;  // 0 stored, 8 deflated
        std::optional<std::uint32_t> compressedSize;
        std::optional<std::uint32_t> uncompressedSize;
        std::optional<std::uint32_t> localOffset;
        std::optional<std::string> payload;  // the bytes after the local header, as written
        std::string extra;
        std::string comment;
    };
    std::vector<Entry> entries;
    std::string comment;
    std::string trailing;
    std::uint16_t thisDisk = 0;
    std::uint16_t directoryDisk = 0;
    std::optional<std::uint16_t> total;
    std::optional<std::uint32_t> directoryOffset;

    std::string build() const {
        std::string out;
        std::vector<std::uint32_t> offsets;
        std::vector<std::string> payloads;
        for (const auto& e : entries) {
            std::string payload = e.payload       ? *e.payload
                                  : e.method == 8 ? deflateRaw(e.data)
                                                  : e.data;
            offsets.push_back(static_cast<std::uint32_t>(out.size()));
            put32(out, 0x04034B50);
            put16(out, 20);
            put16(out, 0x08);  // sizes in a trailing descriptor: the local header says 0
            put16(out, e.method);
            put32(out, 0);  // time, date
            put32(out, 0);  // crc
            put32(out, 0);
            put32(out, 0);
            put16(out, static_cast<std::uint32_t>(e.name.size()));
            put16(out, static_cast<std::uint32_t>(e.extra.size()));
            out += e.name + e.extra + payload;
            payloads.push_back(std::move(payload));
        }
        const auto directoryStart = static_cast<std::uint32_t>(out.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            put32(out, 0x02014B50);
            put16(out, 20);
            put16(out, 20);
            put16(out, 0x08);
            put16(out, e.method);
            put32(out, 0);
            put32(out, 0);
            put32(out, e.compressedSize.value_or(static_cast<std::uint32_t>(payloads[i].size())));
            put32(out, e.uncompressedSize.value_or(static_cast<std::uint32_t>(e.data.size())));
            put16(out, static_cast<std::uint32_t>(e.name.size()));
            put16(out, static_cast<std::uint32_t>(e.extra.size()));
            put16(out, static_cast<std::uint32_t>(e.comment.size()));
            put16(out, 0);
            put16(out, 0);
            put32(out, 0);
            put32(out, e.localOffset.value_or(offsets[i]));
            out += e.name + e.extra + e.comment;
        }
        const auto directorySize = static_cast<std::uint32_t>(out.size()) - directoryStart;
        const auto count = total.value_or(static_cast<std::uint16_t>(entries.size()));
        put32(out, 0x06054B50);
        put16(out, thisDisk);
        put16(out, directoryDisk);
        put16(out, count);
        put16(out, count);
        put32(out, directorySize);
        put32(out, directoryOffset.value_or(directoryStart));
        put16(out, static_cast<std::uint32_t>(comment.size()));
        return out + comment + trailing;
    }
};

inline ZipSpec::Entry entry(std::string name, std::string data, std::uint16_t method = 0,
                            std::optional<std::string> payload = std::nullopt) {
    ZipSpec::Entry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    e.payload = std::move(payload);
    return e;
}

inline void putLE(std::string& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}
inline void putBE(std::string& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}
inline std::string name16(const std::string& name) {
    std::string out = name.substr(0, 16);
    out.resize(16, '\0');
    return out;
}

// A 64-bit little-endian image: segment commands with sections whose bytes follow the commands.
struct Image {
    struct Section {
        std::string name = "__cstring";
        std::string segment = "__TEXT";
        std::string bytes;
        std::optional<std::uint64_t> size;
        std::optional<std::uint32_t> offset;
    };
    struct Segment {
        std::string name = "__TEXT";
        std::vector<Section> sections;
        std::optional<std::uint32_t> commandSize;
    };
    std::vector<Segment> segments;
    std::uint32_t magic = 0xFEEDFACF;
    std::optional<std::uint32_t> commandCount;
    std::optional<std::uint32_t> commandsSize;

    std::string build() const {
        std::uint64_t commandsLength = 0;
        for (const auto& seg : segments) {
            commandsLength += 72 + 80 * seg.sections.size();
        }
        std::string commands;
        std::string data;
        const std::uint64_t dataStart = 32 + commandsLength;
        for (const auto& seg : segments) {
            putLE(commands, 0x19, 4);
            putLE(commands, seg.commandSize.value_or(72 + 80 * seg.sections.size()), 4);
            commands += name16(seg.name);
            commands += std::string(40, '\0');  // addresses, sizes, protections
            putLE(commands, seg.sections.size(), 4);
            putLE(commands, 0, 4);
            for (const auto& sec : seg.sections) {
                commands += name16(sec.name) + name16(sec.segment);
                putLE(commands, 0, 8);
                putLE(commands, sec.size.value_or(sec.bytes.size()), 8);
                putLE(commands, sec.offset.value_or(dataStart + data.size()), 4);
                commands += std::string(28, '\0');
                data += sec.bytes;
            }
        }
        std::string out;
        putLE(out, magic, 4);
        putLE(out, 0x0100000C, 4);  // arm64
        putLE(out, 0, 4);
        putLE(out, 6, 4);  // a library
        putLE(out, commandCount.value_or(static_cast<std::uint32_t>(segments.size())), 4);
        putLE(out, commandsSize.value_or(static_cast<std::uint32_t>(commandsLength)), 4);
        putLE(out, 0, 8);
        return out + commands + data;
    }
};

// A universal file; slices are placed 16-byte aligned after the table unless entries say where.
inline std::string fat(const std::vector<std::string>& slices, bool wide = false,
                       std::optional<std::uint32_t> statedCount = std::nullopt,
                       std::optional<std::pair<std::uint64_t, std::uint64_t>> firstEntry = {}) {
    const std::uint64_t entrySize = wide ? 32 : 20;
    std::uint64_t at = 8 + entrySize * slices.size();
    std::string table;
    std::string body;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        at = (at + 15) / 16 * 16;
        std::uint64_t offset = at, size = slices[i].size();
        if (i == 0 && firstEntry) {
            std::tie(offset, size) = *firstEntry;
        }
        putBE(table, 0x0100000C, 4);
        putBE(table, 0, 4);
        putBE(table, offset, wide ? 8 : 4);
        putBE(table, size, wide ? 8 : 4);
        putBE(table, 4, 4);
        if (wide) {
            putBE(table, 0, 4);
        }
        body.resize(at - 8 - entrySize * slices.size(), '\0');
        body += slices[i];
        at += slices[i].size();
    }
    std::string out;
    putBE(out, wide ? 0xCAFEBABF : 0xCAFEBABE, 4);
    putBE(out, statedCount.value_or(static_cast<std::uint32_t>(slices.size())), 4);
    return out + table + body;
}

}  // namespace quellmark::fixtures
