// Reading a flat package's documents: real packages written by libarchive, and archives written
// field by field whose header, table or members lie.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "QuellmarkCore/install/FlatPackageMetadata.hpp"
#include "tests/support/FlatPackageBuilder.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestPaths.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
namespace fpm = FlatPackageMetadata;
using testing::FlatPackageBuilder;
using testing::RawXar;
using testing::TempDir;

std::string flatText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string flatZlib(const std::string& text) {
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length,
              reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    out.resize(length);
    return out;
}

/// The documents as "path=content" lines, or "notFlat" / "malformed: message".
std::vector<std::string> flatRead(const fs::path& package) {
    try {
        std::vector<std::string> out;
        for (const auto& document : fpm::documents(package)) {
            out.push_back(document.path + "=" + flatText(document.data));
        }
        return out;
    } catch (const fpm::Failure& failure) {
        return {failure.kind() == fpm::Failure::Kind::notFlat ? "notFlat"
                                                               : "malformed: " + failure.message()};
    }
}

std::vector<std::string> flatRead(const TempDir& dir, const RawXar& xar) {
    return flatRead(dir.write("t.pkg", xar.bytes()));
}

TEST(FlatPackageMetadataTest, ReadsTheDocumentsOfRealPackages) {
    TempDir dir;
    const auto packageInfo = FlatPackageBuilder::packageInfo(
        "com.example.editor.pkg", "2.1", {{"com.example.Editor", "2.1", "210"}});
    const auto distribution = FlatPackageBuilder::distributionXml("Editor", {"com.example.editor.pkg"});
    const auto product = FlatPackageBuilder()
                             .component("Editor.pkg", packageInfo)
                             .distribution(distribution)
                             .member("Resources/en.lproj/Welcome.rtf", "welcome")
                             .write(dir / "Editor.pkg");
    const auto documents = fpm::documents(product);
    ASSERT_EQ(documents.size(), 2U);
    EXPECT_EQ(documents[0].path, "Editor.pkg/PackageInfo");
    EXPECT_EQ(flatText(documents[0].data), packageInfo);
    EXPECT_EQ(documents[1].path, "Distribution");
    EXPECT_EQ(flatText(documents[1].data), distribution);

    const auto lone = FlatPackageBuilder().topLevelComponent(packageInfo).write(dir / "Lone.pkg");
    EXPECT_EQ(flatRead(lone), std::vector<std::string>{"PackageInfo=" + packageInfo});

    // A document that declares an external entity comes back as written, never expanded.
    const auto hostile = FlatPackageBuilder::withExternalEntity(packageInfo, "file:///etc/passwd");
    EXPECT_EQ(flatRead(FlatPackageBuilder().topLevelComponent(hostile).write(dir / "E.pkg")),
              std::vector<std::string>{"PackageInfo=" + hostile});
}

TEST(FlatPackageMetadataTest, RefusesWhatIsNoFlatPackage) {
    TempDir dir;
    fs::create_directory(dir / "folder.pkg");
    ASSERT_EQ(::mkfifo((dir / "pipe.pkg").c_str(), 0600), 0);
    const std::vector<fs::path> notFlat{
        dir / "folder.pkg", dir / "missing.pkg", dir.write("empty.pkg", ""),
        dir.write("short.pkg", "xar!" + std::string(16, '\0')),
        dir.write("zip.pkg", "PK\x03\x04" + std::string(60, '\0')), dir / "pipe.pkg"};
    for (const auto& file : notFlat) {
        EXPECT_EQ(flatRead(file), std::vector<std::string>{"notFlat"}) << file;
    }
}

TEST(FlatPackageMetadataTest, BoundsTheHeaderAndTheTable) {
    TempDir dir;
    const std::string empty = RawXar::table("");
    const auto malformed = [](const std::string& message) {
        return std::vector<std::string>{"malformed: " + message};
    };
    EXPECT_EQ(flatRead(dir, {.toc = empty, .headerSize = 27}), malformed("header size 27"));
    EXPECT_EQ(flatRead(dir, {.toc = empty, .headerSize = 4097}), malformed("header size 4097"));
    EXPECT_EQ(flatRead(dir, {.toc = empty, .headerSize = 28}), std::vector<std::string>{});
    EXPECT_EQ(flatRead(dir, {.toc = empty, .headerSize = 4096}), std::vector<std::string>{});
    // A truncated header.
    EXPECT_EQ(flatRead(dir.write("cut.pkg", RawXar{.toc = empty}.bytes().substr(0, 27))),
              std::vector<std::string>{"notFlat"});

    EXPECT_EQ(flatRead(dir, {.toc = empty, .tableLength = 0}),
              malformed("table of 0 bytes inflating to " + std::to_string(empty.size())));
    const RawXar inflatesHuge{.toc = empty, .tableLength = 40, .tableInflated = 8'388'609};
    EXPECT_EQ(flatRead(dir, inflatesHuge), malformed("table of 40 bytes inflating to 8388609"));
    const RawXar hugeTable{.toc = empty, .tableLength = std::numeric_limits<std::uint64_t>::max()};
    EXPECT_EQ(flatRead(dir, hugeTable),
              malformed("table of 18446744073709551615 bytes inflating to " +
                        std::to_string(empty.size())));
    // A table length that lies past the end of the file.
    EXPECT_EQ(flatRead(dir, {.toc = empty, .tableLength = 8'000'000}),
              malformed("table runs past the end of the file"));

    const auto doesNotInflate = malformed("table does not inflate");
    EXPECT_EQ(flatRead(dir, {.toc = empty, .storedTable = empty}), doesNotInflate);  // no zlib
    EXPECT_EQ(flatRead(dir, {.toc = empty, .storedTable = "\x78\x9c\xff\xff\xff\xff"}),
              doesNotInflate);
    // A table length shorter than the real table: the stream stops early.
    EXPECT_EQ(flatRead(dir, {.toc = empty, .tableLength = 8}), doesNotInflate);

    EXPECT_EQ(flatRead(dir, {.toc = "<xar><toc></xar>"}),
              malformed("the table of contents is not XML"));
}

TEST(FlatPackageMetadataTest, TheTableNeverReadsALocalFile) {
    TempDir dir;
    // Were the entity read, the member's name would be "Distribution" and it would be selected.
    const auto secret = dir.write("secret", "Distribution");
    const std::string member = "<name>&secret;</name><type>file</type><data><offset>0</offset>"
                               "<length>5</length><size>5</size></data>";
    const std::string internal = "<?xml version=\"1.0\"?>\n<!DOCTYPE xar [<!ENTITY secret SYSTEM \"" +
                                 secret.string() + "\">]>\n<xar><toc><file>" + member +
                                 "</file></toc></xar>";
    EXPECT_EQ(flatRead(dir, {.toc = internal, .heap = "hello"}),
              std::vector<std::string>{"malformed: the table of contents is not XML"});

    const auto dtd = dir.write("x.dtd", "<!ENTITY secret SYSTEM \"" + secret.string() + "\">");
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE xar SYSTEM \"" +
                                 dtd.string() + "\">\n<xar><toc><file>" + member +
                                 "</file></toc></xar>";
    EXPECT_EQ(flatRead(dir, {.toc = external, .heap = "hello"}), std::vector<std::string>{});
    EXPECT_EQ(fpm::TableOfContents::entries(external).at(0).name, "");
}

TEST(FlatPackageMetadataTest, SelectsOnlyTheDocumentsItCanReadSafely) {
    TempDir dir;
    const std::string heap = "DISTPKGINFO" + flatZlib("inflated") + "garbage";
    const auto zlibLength = heap.size() - 18;
    const std::string files =
        RawXar::file("Distribution", 0, 4, 4, "", "directory") +                   // skipped
        RawXar::file("Distribution", 0, 4, 4) +                                    // no style
        RawXar::file("Again", 0, 4, 4, "", "file",
                     RawXar::file("PackageInfo", 0, 4, 4)) +                       // same offset
        RawXar::file("A", 4, 7, 7, "", "directory",
                     RawXar::file("B.pkg", 4, 7, 7, "", "directory",
                                  RawXar::file("PackageInfo", 4, 7, 7))) +         // too deep
        RawXar::file("Bz.pkg", 4, 7, 7, "", "directory",
                     RawXar::file("PackageInfo", 4, 7, 7, "application/x-bzip2")) +  // skipped
        RawXar::file("Gz.pkg", 0, 0, 0, "", "directory",
                     RawXar::file("PackageInfo", 11, zlibLength, 8, "application/x-gzip")) +
        RawXar::file("Bad.pkg", 0, 0, 0, "", "directory",
                     RawXar::file("PackageInfo", heap.size() - 7, 7, 7,
                                  "application/x-gzip")) +                         // no zlib
        RawXar::file("Raw.pkg", 0, 0, 0, "", "directory",
                     RawXar::file("PackageInfo", 4, 7, 7, "application/octet-stream"));
    EXPECT_EQ(flatRead(dir, {.toc = RawXar::table(files), .heap = heap}),
              (std::vector<std::string>{"Distribution=DIST", "Gz.pkg/PackageInfo=inflated",
                                        "Raw.pkg/PackageInfo=PKGINFO"}));

    std::string seventy;
    for (int i = 0; i < 70; ++i) {
        seventy += RawXar::file("C" + std::to_string(i), 0, 0, 0, "", "directory",
                                RawXar::file("PackageInfo", static_cast<std::uint64_t>(i), 1, 1));
    }
    const auto many = flatRead(dir, {.toc = RawXar::table(seventy), .heap = std::string(70, 'p')});
    ASSERT_EQ(many.size(), 64U);
    EXPECT_EQ(many.back(), "C63/PackageInfo=p");
}

TEST(FlatPackageMetadataTest, RefusesMembersThatLieAboutWhereTheyAre) {
    TempDir dir;
    const auto read = [&](const std::string& member, const std::string& heap) {
        return flatRead(dir, {.toc = RawXar::table(member), .heap = heap});
    };
    const std::vector<std::string> notWhere{"malformed: Distribution is not where the table says"};
    const auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(read(RawXar::file("Distribution", 0, 4'194'305, 1), "x"), notWhere);
    EXPECT_EQ(read(RawXar::file("Distribution", 0, 1, 4'194'305), "x"), notWhere);
    EXPECT_EQ(read(RawXar::file("Distribution", max, 1, 1), "x"), notWhere);
    EXPECT_EQ(read(RawXar::file("Distribution", max - 2, 4, 4), "x"), notWhere);
    EXPECT_EQ(read(RawXar::file("Distribution", 1ULL << 63, 1, 1), "x"), notWhere);
    // Within the file, past the heap's end (the file is cut inside the member).
    EXPECT_EQ(read(RawXar::file("Distribution", 2, 4, 4), "abcd"), notWhere);
    // No data element at all.
    EXPECT_EQ(read("<file><name>Distribution</name><type>file</type></file>", "x"), notWhere);
    EXPECT_EQ(read(RawXar::file("Distribution", 0, 4, 4), "abcd"),
              std::vector<std::string>{"Distribution=abcd"});

    // Two compressed members of 4 MiB each, charged their stored and inflated sizes.
    const std::string big = flatZlib(std::string(4'194'304, '\0'));
    const std::string twice = RawXar::file("Distribution", 0, big.size(), 4'194'304,
                                           "application/x-gzip") +
                              RawXar::file("A.pkg", 0, 0, 0, "", "directory",
                                           RawXar::file("PackageInfo", big.size(), big.size(),
                                                        4'194'304, "application/x-gzip"));
    EXPECT_EQ(read(twice, big + big), std::vector<std::string>{
                                          "malformed: the documents come to more than 8388608 "
                                          "bytes together"});
}

TEST(FlatPackageMetadataTest, InflatesOnlyZlibStreamsAndCutsAtTheSize) {
    const std::string stream = flatZlib("hello, package");
    const auto text = [](const std::optional<std::vector<std::uint8_t>>& bytes) {
        return bytes ? std::optional<std::string>(flatText(*bytes)) : std::nullopt;
    };
    EXPECT_EQ(text(fpm::inflate(stream, 14)), "hello, package");
    EXPECT_EQ(text(fpm::inflate(stream, 5)), "hello");
    EXPECT_EQ(text(fpm::inflate(stream, 100)), "hello, package");
    EXPECT_EQ(fpm::inflate(stream, 0), std::nullopt);
    EXPECT_EQ(fpm::inflate(stream.substr(0, 2), 14), std::nullopt);
    std::string dictionary = stream;
    dictionary[1] = static_cast<char>(dictionary[1] | 0x20);
    EXPECT_EQ(fpm::inflate(dictionary, 14), std::nullopt);
    std::string notDeflate = stream;
    notDeflate[0] = static_cast<char>(0x77);
    EXPECT_EQ(fpm::inflate(notDeflate, 14), std::nullopt);
    EXPECT_EQ(fpm::inflate("\x78\x01\x03\x00", 14), std::nullopt);  // an empty stream
}

TEST(FlatPackageMetadataTest, TableEntriesKeepTheFirstNameAndTheLastType) {
    const auto entries = fpm::TableOfContents::entries(
        "<xar><toc><file><name>Outer</name><name>Second</name><type>directory</type>"
        "<file><type>x</type><type>file</type><data><offset>12</offset><length>+3</length>"
        "<size></size><encoding style=\"application/x-gzip\"/></data><name> In </name></file>"
        "<data><encoding style=\"ignored\"/></data></file></toc></xar>");
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0], (fpm::TableOfContents::Entry{"In", 1, "file", 12, std::nullopt,
                                                       std::nullopt, "application/x-gzip"}));
    EXPECT_EQ(fpm::TableOfContents::path(entries, 0), (std::vector<std::string>{"Outer", "In"}));
    EXPECT_EQ(fpm::TableOfContents::path(entries, 1), std::vector<std::string>{"Outer"});
    EXPECT_EQ(entries[1].parent, std::nullopt);
    EXPECT_EQ(entries[1].type, "directory");
    EXPECT_EQ(entries[1].encoding, "ignored");
}

/// The process's peak resident memory so far, in bytes.
std::int64_t flatPeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

std::string flatNested(int depth, const std::string& inside) {
    std::string out;
    for (int i = 0; i < depth; ++i) {
        out += "<file><name>d" + std::to_string(i) + "</name>";
    }
    out += inside;
    for (int i = 0; i < depth; ++i) {
        out += "</file>";
    }
    return out;
}

TEST(FlatPackageMetadataTest, RefusesATableOfMoreFilesOrDeeperNestingThanAPackageHas) {
    // 11 KB whose table inflates to 240 nested files around a million empty ones: each entry
    // once kept a copy of every enclosing name, gigabytes in all. It is refused at the 65th
    // level, within a small fraction of that.
    const auto before = flatPeakResidentBytes();
    EXPECT_EQ(flatRead(fs::path(QUELLMARK_TEST_FIXTURES) / "flat-packages/nested-file-entries.pkg"),
              std::vector<std::string>{
                  "malformed: the table of contents nests files more than 64 deep"});
    EXPECT_LT(flatPeakResidentBytes() - before, 256LL << 20);

    const auto entries = [](const std::string& files) {
        try {
            return std::to_string(fpm::TableOfContents::entries(RawXar::table(files)).size());
        } catch (const fpm::Failure& failure) {
            EXPECT_EQ(failure.kind(), fpm::Failure::Kind::malformed);
            return failure.message();
        }
    };
    const std::string member = RawXar::file("PackageInfo", 0, 1, 1);
    EXPECT_EQ(entries(flatNested(63, member)), "64");
    EXPECT_EQ(entries(flatNested(64, member)),
              "the table of contents nests files more than 64 deep");
    // Empty files count as files; other elements nest freely within the parser's own bound.
    EXPECT_EQ(entries(flatNested(64, "")), "64");
    EXPECT_EQ(entries(flatNested(63, "<x><x><x>" + member + "</x></x></x>")), "64");

    std::string many;
    for (int i = 0; i < 65'536; ++i) {
        many += "<file/>";
    }
    EXPECT_EQ(entries(many), "65536");
    EXPECT_EQ(entries(many + "<file/>"), "the table of contents lists more than 65536 files");
    // Open files count too: the last one is refused as it opens.
    EXPECT_EQ(entries("<file>" + many + "</file>"),
              "the table of contents lists more than 65536 files");

    EXPECT_EQ(entries(std::string(8'388'608, ' ')),
              "the table of contents is larger than 8388608 bytes");
}

}  // namespace
}  // namespace quellmark
