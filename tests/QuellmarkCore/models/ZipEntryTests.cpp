// Reading one entry out of a zip archive, against archives made byte by byte here.
#include "QuellmarkCore/models/ZipEntry.hpp"

#include "tests/QuellmarkCore/models/BinaryFixtures.hpp"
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

using fixtures::deflateRaw;
using fixtures::entry;
using fixtures::ZipSpec;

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
