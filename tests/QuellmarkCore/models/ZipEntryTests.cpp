// Reading one entry out of a zip archive, against archives made byte by byte here.
#include "QuellmarkCore/models/ZipEntry.hpp"

#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quellmark {
namespace {

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string deflateRaw(const std::string& data) {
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

ZipSpec::Entry entry(std::string name, std::string data, std::uint16_t method = 0,
                     std::optional<std::string> payload = std::nullopt) {
    ZipSpec::Entry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.method = method;
    e.payload = std::move(payload);
    return e;
}

std::optional<std::string> readEntry(const testing::TempDir& dir, const std::string& bytes,
                                     const std::string& name = "default.locale",
                                     std::size_t limit = 64) {
    const auto path = dir.write("omni.ja", bytes);
    auto result = ZipEntry::read(name, path, limit);
    if (!result) {
        return std::nullopt;
    }
    return std::string(result->begin(), result->end());
}

ZipSpec localeArchive() {
    ZipSpec zip;
    zip.entries.push_back(entry("chrome/skin.css", "body {}\n", 8));
    zip.entries.push_back(entry("Default.locale", "xx\n"));
    zip.entries.push_back(entry("./default.locale", "yy\n"));
    auto locale = entry("default.locale", "en-US\n", 8);
    locale.extra = std::string(12, 'x');
    locale.comment = "entry comment";
    zip.entries.push_back(locale);
    return zip;
}

TEST(ZipEntry, ReadsStoredAndDeflatedEntriesByExactName) {
    testing::TempDir dir;
    const auto archive = localeArchive().build();
    EXPECT_EQ(readEntry(dir, archive), "en-US\n");
    EXPECT_EQ(readEntry(dir, archive, "Default.locale"), "xx\n");
    EXPECT_EQ(readEntry(dir, archive, "chrome/skin.css"), "body {}\n");
    EXPECT_EQ(readEntry(dir, archive, "default"), std::nullopt);
    EXPECT_EQ(readEntry(dir, archive, "missing.txt"), std::nullopt);

    ZipSpec empty;  // a deflated entry of no bytes, decoded without a stream
    empty.entries.push_back(entry("default.locale", "", 8, ""));
    EXPECT_EQ(readEntry(dir, empty.build()), "");
}

TEST(ZipEntry, FindsTheEndRecordOnlyWhereItsCommentReachesTheEnd) {
    testing::TempDir dir;
    ZipSpec zip = localeArchive();
    zip.comment = std::string(65'535, 'c');
    EXPECT_EQ(readEntry(dir, zip.build()), "en-US\n");

    // A comment that itself holds a record signature does not mislead the search.
    ZipSpec decoy = localeArchive();
    decoy.comment = std::string("PK\x05\x06", 4) + std::string(30, '\0');
    EXPECT_EQ(readEntry(dir, decoy.build()), "en-US\n");

    ZipSpec trailing = localeArchive();
    trailing.trailing = "junk";
    EXPECT_EQ(readEntry(dir, trailing.build()), std::nullopt);
}

TEST(ZipEntry, SizeLimits) {
    struct Case {
        const char* label;
        ZipSpec::Entry entry;
        bool read;
    };
    std::mt19937 random(7);
    std::string noise(60, '\0');
    for (auto& c : noise) {
        c = static_cast<char>(random());
    }
    std::string padded = deflateRaw(noise);
    padded.resize(129, '\0');  // bytes after the stream's end still count as compressed size
    const std::vector<Case> cases = {
        {"stored at the limit", entry("default.locale", std::string(64, 'a')), true},
        {"stored over the limit", entry("default.locale", std::string(65, 'a')), false},
        {"deflated within limit plus 64", entry("default.locale", noise, 8, padded.substr(0, 128)),
         true},
        {"deflated over limit plus 64", entry("default.locale", noise, 8, padded), false},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        ZipSpec zip;
        zip.entries.push_back(c.entry);
        const auto got = readEntry(dir, zip.build());
        EXPECT_EQ(got.has_value(), c.read) << c.label;
        if (c.read && got) {
            EXPECT_EQ(*got, c.entry.data) << c.label;
        }
    }
}

TEST(ZipEntry, RefusesMalformedAndUnsupportedArchives) {
    const std::string hello = "hello";
    struct Case {
        const char* label;
        std::function<void(ZipSpec&)> change;
    };
    const std::vector<Case> cases = {
        {"ZIP64 record count", [](ZipSpec& z) { z.total = 0xFFFF; }},
        {"ZIP64 directory offset", [](ZipSpec& z) { z.directoryOffset = 0xFFFFFFFF; }},
        {"ZIP64 entry sizes",
         [](ZipSpec& z) {
             z.entries[0].compressedSize = 0xFFFFFFFF;
             z.entries[0].uncompressedSize = 0xFFFFFFFF;
         }},
        {"ZIP64 local header offset", [](ZipSpec& z) { z.entries[0].localOffset = 0xFFFFFFFF; }},
        {"split archive", [](ZipSpec& z) { z.thisDisk = 1; }},
        {"directory on another disk", [](ZipSpec& z) { z.directoryDisk = 2; }},
        {"directory past the record", [](ZipSpec& z) { z.directoryOffset = 60; }},
        {"local header not a header", [](ZipSpec& z) { z.entries[0].localOffset = 4; }},
        {"unknown method", [](ZipSpec& z) { z.entries[0].method = 12; }},
        {"stored with unequal sizes", [](ZipSpec& z) { z.entries[0].compressedSize = 4; }},
        {"short inflate",
         [](ZipSpec& z) {
             z.entries[0].method = 8;
             z.entries[0].uncompressedSize = 6;  // the stream holds five bytes
         }},
        {"corrupt stream",
         [](ZipSpec& z) {
             z.entries[0].method = 8;
             z.entries[0].payload = std::string("\xFF\xFF\xFF\xFF\xFF", 5);
         }},
    };
    testing::TempDir dir;
    {
        ZipSpec fine;
        fine.entries.push_back(entry("default.locale", hello));
        ASSERT_EQ(readEntry(dir, fine.build()), hello);
    }
    for (const auto& c : cases) {
        ZipSpec zip;
        zip.entries.push_back(entry("default.locale", hello));
        c.change(zip);
        EXPECT_EQ(readEntry(dir, zip.build()), std::nullopt) << c.label;
    }
}

TEST(ZipEntry, RefusesWhatIsNotARegularArchiveFile) {
    testing::TempDir dir;
    ZipSpec zip;
    zip.entries.push_back(entry("default.locale", "en"));
    const std::string good = zip.build();

    EXPECT_EQ(ZipEntry::read("default.locale", dir / "absent.ja", 64), std::nullopt);
    EXPECT_EQ(readEntry(dir, std::string(21, '\0')), std::nullopt);
    EXPECT_EQ(readEntry(dir, ""), std::nullopt);
    std::filesystem::create_directories(dir / "folder.ja");
    EXPECT_EQ(ZipEntry::read("default.locale", dir / "folder.ja", 64), std::nullopt);

    const auto real = dir.write("real.ja", good);
    ASSERT_TRUE(ZipEntry::read("default.locale", real, 64));
    std::filesystem::create_symlink(real, dir / "link.ja");
    EXPECT_EQ(ZipEntry::read("default.locale", dir / "link.ja", 64), std::nullopt);
}

// Corrupted archives must give an answer or none, never a crash or a read outside the buffers
// (the sanitizers watch this loop).
TEST(ZipEntry, SurvivesRandomCorruption) {
    testing::TempDir dir;
    const std::string base = localeArchive().build();
    std::mt19937 random(20240115);
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = base;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            bytes[random() % bytes.size()] = static_cast<char>(random());
        }
        if (random() % 5 == 0) {
            bytes.resize(random() % bytes.size());
        }
        // A fresh file each round: rewriting one file in place is slow on some file systems.
        const auto path = dir.write("fuzz" + std::to_string(round) + ".ja", bytes);
        const auto got = ZipEntry::read("default.locale", path, 64 + random() % 64);
        if (got) {
            EXPECT_LE(got->size(), 128u);
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace quellmark
