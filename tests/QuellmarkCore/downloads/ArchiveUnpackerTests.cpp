// Unpacking zip archives and tarballs in process: hostile archives write nothing outside the work
// folder (links checked through their whole chain), caps hold against lying sizes and bombs, the
// volume keeps its floor, modes never let others write, damaged archives say so, and cancellation
// stops between blocks.

#include "QuellmarkCore/downloads/ArchiveUnpacker.hpp"
#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "QuellmarkCore/downloads/UnpackFailure.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestPaths.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <random>
#include <set>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ArchiveCompression;
using testing::ArchiveKind;
using testing::TempDir;

class UnpackFixedSpace : public DiskSpace {
public:
    explicit UnpackFixedSpace(std::optional<std::int64_t> bytes) : bytes_(bytes) {}
    std::optional<std::int64_t> availableBytes(const fs::path&) const override { return bytes_; }

private:
    std::optional<std::int64_t> bytes_;
};

// Every path below `top` that is not the work folder, something in it, or the archive.
std::set<std::string> unpackStrays(const fs::path& top, const fs::path& work, const fs::path& archive) {
    std::set<std::string> strays;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const auto p = entry.path();
        const auto rel = p.lexically_relative(work).string();
        if (p == work || p == archive || rel.rfind("..", 0) != 0) continue;
        strays.insert(p.string());
    }
    return strays;
}

ExtractError unpackFailure(const fs::path& archive, ArchiveFormat format, const fs::path& work,
                           const DiskSpace& space, const UnpackLimits& limits = {}) {
    try {
        archive_unpacker::unpack(archive, format, work, {}, space, limits);
    } catch (const ExtractError& error) {
        return error;
    }
    ADD_FAILURE() << "unpacked " << archive;
    return ExtractError::noAppFound();
}

TEST(ArchiveUnpackerTests, UnpacksAZipAndATarballWithModesAndInnerLinks) {
    for (const auto kind : {ArchiveKind::zip, ArchiveKind::tar}) {
        const TempDir dir;
        const auto work = dir / "Work";
        fs::create_directories(work);
        const auto archive =
            ArchiveBuilder(kind, kind == ArchiveKind::tar ? ArchiveCompression::gzip : ArchiveCompression::none)
                .directory("Editor.app/Contents/MacOS")
                .file("Editor.app/Contents/MacOS/Editor", "binary", 04755)
                .symlink("Editor.app/Contents/Current", "MacOS")
                .write(dir / (kind == ArchiveKind::zip ? "e.zip" : "e.tar.gz"));
        const auto format = kind == ArchiveKind::zip ? ArchiveFormat::zip : ArchiveFormat::tarball;
        archive_unpacker::unpack(archive, format, work, {}, *DiskSpace::system());

        const auto binary = work / "Editor.app/Contents/MacOS/Editor";
        struct stat info {};
        ASSERT_EQ(::stat(binary.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 06000, 0u) << "set-id bits are cleared";
        EXPECT_NE(info.st_mode & 0100, 0u) << "the executable bit stays";
        EXPECT_TRUE(fs::is_symlink(work / "Editor.app/Contents/Current"));
        EXPECT_EQ(archive_unpacker::entryNames(archive, format, {}).size(), 3u);
    }
}

TEST(ArchiveUnpackerTests, HostileArchivesWriteNothingOutsideTheWorkFolder) {
    struct Case {
        const char* label;
        ArchiveKind kind;
        ArchiveBuilder builder;
        std::string text;  // empty: any refusal
    };
    const std::vector<Case> cases = {
        {"zip climbing out", ArchiveKind::zip, ArchiveBuilder(ArchiveKind::zip).file("ok", "x").file("a/../../b", "x"),
         "the archive names an unsafe path: a/../../b"},
        {"zip absolute", ArchiveKind::zip, ArchiveBuilder(ArchiveKind::zip).file("/tmp/quellmark-abs", "x"),
         "the archive names an unsafe path: /tmp/quellmark-abs"},
        {"tar climbing out", ArchiveKind::tar, ArchiveBuilder(ArchiveKind::tar).file("../escape", "x"),
         "unsafe archive entry: ../escape"},
        {"tar absolute", ArchiveKind::tar, ArchiveBuilder(ArchiveKind::tar).file("/tmp/quellmark-abs", "x"),
         "unsafe archive entry: /tmp/quellmark-abs"},
        {"absolute link, then a file through it", ArchiveKind::tar,
         ArchiveBuilder(ArchiveKind::tar).symlink("up", "/tmp").file("up/evil", "x"),
         "the archive holds a link leading outside its folder: up"},
        {"relative link climbing out", ArchiveKind::zip,
         ArchiveBuilder(ArchiveKind::zip).symlink("d/up", "../../..").file("d/up/evil", "x"),
         "the archive holds a link leading outside its folder: d/up"},
        {"inner link, then a file through it", ArchiveKind::tar,
         ArchiveBuilder(ArchiveKind::tar).directory("real").symlink("via", "real").file("via/x", "x"), ""},
        {"hard link to a system file", ArchiveKind::tar,
         ArchiveBuilder(ArchiveKind::tar).hardLink("pw", "/etc/passwd"), "unsafe archive entry: /etc/passwd"},
        {"device node", ArchiveKind::tar, ArchiveBuilder(ArchiveKind::tar).device("null", 1, 3),
         "the archive holds a device, FIFO or socket: null"},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const auto work = dir / "Work";
        fs::create_directories(work);
        const auto archive = c.builder.write(dir / (c.kind == ArchiveKind::zip ? "h.zip" : "h.tar"));
        const auto format = c.kind == ArchiveKind::zip ? ArchiveFormat::zip : ArchiveFormat::tarball;
        const auto error = unpackFailure(archive, format, work, *DiskSpace::system());
        EXPECT_EQ(error.kind(), ExtractErrorKind::toolFailed) << c.label;
        if (!c.text.empty()) {
            EXPECT_EQ(error.text(), c.text) << c.label;
            EXPECT_TRUE(fs::is_empty(work)) << c.label << ": refused before anything is written";
        }
        EXPECT_EQ(unpackStrays(dir.path(), work, archive), std::set<std::string>{}) << c.label;
        EXPECT_FALSE(fs::exists("/tmp/quellmark-abs")) << c.label;
        EXPECT_FALSE(fs::exists("/tmp/evil")) << c.label;
    }
}

TEST(ArchiveUnpackerTests, OnlyAWholeDotDotComponentIsUnsafe) {
    EXPECT_FALSE(archive_unpacker::isUnsafeEntryName("a..b"));
    EXPECT_FALSE(archive_unpacker::isUnsafeEntryName("a/..b/c"));
    EXPECT_TRUE(archive_unpacker::isUnsafeEntryName("a/.."));
    EXPECT_TRUE(archive_unpacker::isUnsafeEntryName("a//../b"));
    EXPECT_TRUE(archive_unpacker::isUnsafeEntryName("/x"));
}

TEST(ArchiveUnpackerTests, CapsEntriesBytesAndFreeSpace) {
    const TempDir dir;
    const auto work = dir / "Work";
    fs::create_directories(work);
    const auto many = ArchiveBuilder(ArchiveKind::tar).file("a", "1").file("b", "2").file("c", "3").write(dir / "m.tar");
    EXPECT_EQ(unpackFailure(many, ArchiveFormat::tarball, work, *DiskSpace::system(), {2, 1000}).text(),
              "the archive holds more than 2 entries");
    EXPECT_TRUE(fs::is_empty(work));

    // The size fields claim 10 bytes; the writer counts what really comes out.
    const auto lying = ArchiveBuilder(ArchiveKind::zip)
                           .file("bomb", std::string(5000, 'z'))
                           .declaredSize("bomb", 10)
                           .write(dir / "bomb.zip");
    EXPECT_EQ(unpackFailure(lying, ArchiveFormat::zip, work, *DiskSpace::system(), {100, 1000}).kind(),
              ExtractErrorKind::toolFailed);
    ASSERT_TRUE(fs::exists(work));
    if (fs::exists(work / "bomb")) {
        EXPECT_LE(fs::file_size(work / "bomb"), 1000u);
    }

    fs::remove_all(work);
    fs::create_directories(work);
    // The volume keeps the floor above what the archive declares.
    const auto big = ArchiveBuilder(ArchiveKind::tar).file("big", std::string(4096, 'b')).write(dir / "big.tar");
    EXPECT_EQ(unpackFailure(big, ArchiveFormat::tarball, work, UnpackFixedSpace(2'000'000'100)).text(),
              "not enough free space to unpack: 4096 bytes needed, 2000000100 available, 2000000000 kept free "
              "(No space left on device)");
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_NO_THROW(archive_unpacker::unpack(big, ArchiveFormat::tarball, work, {}, UnpackFixedSpace(2'000'004'096)));
}

// A volume that has room when the archive is screened and none once writing has begun.
class UnpackShrinkingSpace : public DiskSpace {
public:
    std::optional<std::int64_t> availableBytes(const fs::path&) const override {
        return calls_++ == 0 ? std::int64_t{50'000'000'000} : std::int64_t{1'000};
    }
    int calls() const { return calls_; }

private:
    mutable std::atomic<int> calls_{0};
};

// Bytes that do not compress: an archive of them is as large as what it unpacks to.
std::string unpackNoise(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::uint64_t unpackBytesUnder(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink()) total += entry.file_size();
    }
    return total;
}

TEST(ArchiveUnpackerTests, BombsAreRefusedBeforeTheyFillTheDisk) {
    const std::string zeros(std::size_t{16} << 20, '\0');
    struct Case {
        const char* label;
        ArchiveBuilder builder;
        const char* name;
        ArchiveFormat format;
        bool screened;  // refused before anything is written
    };
    const std::vector<Case> cases = {
        {"zip of zeros", ArchiveBuilder(ArchiveKind::zip).file("Editor.app/zeros", zeros), "b.zip",
         ArchiveFormat::zip, true},
        {"tar.xz of zeros", ArchiveBuilder(ArchiveKind::tar, ArchiveCompression::xz).file("Editor.app/zeros", zeros),
         "b.tar.xz", ArchiveFormat::tarball, true},
        {"zip whose sizes lie", ArchiveBuilder(ArchiveKind::zip).file("Editor.app/zeros", zeros).declaredSize("Editor.app/zeros", 10),
         "l.zip", ArchiveFormat::zip, false},
        {"tar.gz whose sizes lie", ArchiveBuilder(ArchiveKind::tar, ArchiveCompression::gzip).file("Editor.app/zeros", zeros).declaredSize("Editor.app/zeros", 10),
         "l.tar.gz", ArchiveFormat::tarball, false},
    };
    const UnpackLimits limits;
    for (const auto& c : cases) {
        const TempDir dir;
        const auto work = dir / "Work";
        fs::create_directories(work);
        const auto archive = c.builder.write(dir / c.name);
        const auto cap = limits.byteCap(fs::file_size(archive));
        ASSERT_LT(cap, zeros.size()) << c.label;
        try {
            archive_unpacker::unpack(archive, c.format, work, {}, *DiskSpace::system(), limits);
            // A reader may stop at the size the header declares: then nothing beyond it came out.
            EXPECT_FALSE(c.screened) << c.label << ": unpacked";
        } catch (const ExtractError& error) {
            if (c.screened) {
                EXPECT_EQ(error.text(), fmt::format("the archive unpacks to more than {} bytes", cap)) << c.label;
            }
        }
        if (c.screened) {
            EXPECT_TRUE(fs::is_empty(work)) << c.label << ": refused before anything is written";
        }
        EXPECT_LE(unpackBytesUnder(work), cap) << c.label;
    }
    // The cap follows the archive's size, within the fixed cap, never below the allowance.
    EXPECT_EQ(limits.byteCap(1000), limits.expansionAllowanceBytes);
    EXPECT_EQ(limits.byteCap(std::uint64_t{1} << 30), std::uint64_t{100} << 30 > limits.maxBytes ? limits.maxBytes : std::uint64_t{100} << 30);
    EXPECT_EQ(limits.byteCap(std::uint64_t{100} << 20), std::uint64_t{100} * (std::uint64_t{100} << 20));
    EXPECT_EQ(limits.byteCap(std::numeric_limits<std::uint64_t>::max()), limits.maxBytes);
}

TEST(ArchiveUnpackerTests, TheFloorIsAskedForAgainWhileBytesLand) {
    const TempDir dir;
    const auto work = dir / "Work";
    fs::create_directories(work);
    const auto archive = ArchiveBuilder(ArchiveKind::tar).file("a", unpackNoise(64 * 1024)).write(dir / "n.tar");
    UnpackLimits limits;
    limits.spaceCheckBytes = 16 * 1024;
    const UnpackShrinkingSpace space;
    const auto error = unpackFailure(archive, ArchiveFormat::tarball, work, space, limits);
    EXPECT_EQ(error.text().rfind("not enough free space to unpack: 0 bytes needed, 1000 available", 0), 0u)
        << error.text();
    EXPECT_EQ(unpack_failure::reading(error.text()), UnpackFailure::diskFull);
    EXPECT_LE(unpackBytesUnder(work), 16u * 1024 + 64 * 1024);
    EXPECT_GE(space.calls(), 2);
}

// The inputs of a fuzz run: a tarball behind the one byte that chose the format.
fs::path unpackFuzzInput(const TempDir& dir, const std::string& name) {
    std::ifstream in(fs::path(QUELLMARK_TEST_FIXTURES) / "archive_unpack" / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GT(bytes.size(), 1u) << name;
    return dir.write(name, bytes.empty() ? bytes : bytes.substr(1));
}

TEST(ArchiveUnpackerTests, LinksAreFollowedThroughTheirWholeChain) {
    struct Case {
        const char* label;
        std::function<fs::path(const TempDir&)> make;
        ArchiveFormat format;
        std::string text;  // the start of the refusal
    };
    const auto chain = [](ArchiveKind kind) {
        return ArchiveBuilder(kind).directory("a").symlink("a/x", "..").symlink("a/l", "x/../../etc");
    };
    const std::vector<Case> cases = {
        {"a chain through a link to the parent (tar)",
         [&](const TempDir& d) { return chain(ArchiveKind::tar).write(d / "c.tar"); }, ArchiveFormat::tarball,
         "the archive holds a link leading outside its folder: a/l"},
        {"a chain through a link to the parent (zip)",
         [&](const TempDir& d) { return chain(ArchiveKind::zip).write(d / "c.zip"); }, ArchiveFormat::zip,
         "the archive holds a link leading outside its folder: a/l"},
        {"a hard link placing a link shallower, where its target climbs out",
         [](const TempDir& d) {
             return ArchiveBuilder(ArchiveKind::tar, ArchiveCompression::gzip)
                 .file("f", "x")
                 .directory("Editor.app/Contents/MacOS")
                 .symlink("Editor.app/Contents/MacOS/real", "../../../f")
                 .hardLink("Editor.app/Contents/Editor", "Editor.app/Contents/MacOS/real")
                 .write(d / "h.tar.gz");
         },
         ArchiveFormat::tarball, "the archive holds a hard link to a link: Editor.app/Contents/Editor"},
        {"a hard link through a chain that leads out, to a file outside",
         [](const TempDir& d) {
             d.write("secret", "the user's own file");
             return ArchiveBuilder(ArchiveKind::tar)
                 .directory("a")
                 .symlink("a/x", "..")
                 .symlink("a/l", "x/..")
                 .hardLink("h", "a/l/secret")
                 .write(d / "t.tar");
         },
         ArchiveFormat::tarball, "the archive holds a hard link to a link: h"},
        {"fuzz input: l2 -> l1/.. through l1 -> .",
         [](const TempDir& d) { return unpackFuzzInput(d, "tar-link-escape.tar"); }, ArchiveFormat::tarball,
         "the archive holds a link leading outside its folder: "},
        {"fuzz input: Info.plist through a chain to /etc/passwd",
         [](const TempDir& d) { return unpackFuzzInput(d, "tar-link-to-etc-passwd.tar"); }, ArchiveFormat::tarball,
         "the archive holds a link leading outside its folder: "},
    };
    for (const auto& c : cases) {
        const TempDir dir;
        const auto work = dir / "Work";
        fs::create_directories(work);
        const auto archive = c.make(dir);
        const auto error = unpackFailure(archive, c.format, work, *DiskSpace::system());
        EXPECT_EQ(error.kind(), ExtractErrorKind::toolFailed) << c.label;
        EXPECT_EQ(error.text().rfind(c.text, 0), 0u) << c.label << ": " << error.text();
        auto strays = unpackStrays(dir.path(), work, archive);
        const auto secret = dir / "secret";
        if (strays.erase(secret.string()) != 0) {
            struct stat info {};
            ASSERT_EQ(::stat(secret.c_str(), &info), 0);
            EXPECT_EQ(info.st_nlink, 1u) << c.label << ": the file outside got no second name";
            EXPECT_EQ(info.st_mode & 0777, 0644u) << c.label;
        }
        EXPECT_EQ(strays, std::set<std::string>{}) << c.label;
    }

    // Links that stay inside through their chain are kept.
    const TempDir dir;
    const auto work = dir / "Work";
    fs::create_directories(work);
    const auto fine = ArchiveBuilder(ArchiveKind::tar)
                          .file("A.app/Contents/Frameworks/F.framework/Versions/A/F", "f")
                          .symlink("A.app/Contents/Frameworks/F.framework/Versions/Current", "A")
                          .symlink("A.app/Contents/Frameworks/F.framework/F", "Versions/Current/F")
                          .symlink("A.app/Contents/up", "..")
                          .symlink("loop", "loop")
                          .write(dir / "fine.tar");
    archive_unpacker::unpack(fine, ArchiveFormat::tarball, work, {}, *DiskSpace::system());
    EXPECT_EQ(archive_unpacker::linkLeading(fs::canonical(work)), std::nullopt);
    EXPECT_TRUE(archive_unpacker::resolvesInside(fs::canonical(work), "A.app/Contents/up/A.app/Contents/Frameworks/F.framework/F"));
    EXPECT_FALSE(archive_unpacker::resolvesInside(fs::canonical(work), "A.app/Contents/up/../.."));
}

// Sets the process's umask for one test and puts it back.
struct UnpackUmask {
    explicit UnpackUmask(mode_t mask) : previous(::umask(mask)) {}
    ~UnpackUmask() { ::umask(previous); }
    mode_t previous;
};

TEST(ArchiveUnpackerTests, NothingUnpackedLetsOthersWriteWhateverTheUmask) {
    const UnpackUmask open(0);
    for (const auto kind : {ArchiveKind::zip, ArchiveKind::tar}) {
        const TempDir dir;
        const auto work = dir / "Work";
        fs::create_directories(work);
        const auto archive = ArchiveBuilder(kind)
                                 .directory("Editor.app", 0777)
                                 .file("Editor.app/Info.plist", "x", 0666)
                                 .file("Editor.app/Contents/MacOS/Editor", "x", 0777)
                                 .write(dir / (kind == ArchiveKind::zip ? "m.zip" : "m.tar"));
        archive_unpacker::unpack(archive, kind == ArchiveKind::zip ? ArchiveFormat::zip : ArchiveFormat::tarball, work,
                                 {}, *DiskSpace::system());
        std::size_t seen = 0;
        for (const auto& entry : fs::recursive_directory_iterator(work)) {
            struct stat info {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07022, 0u) << entry.path() << " " << std::oct << info.st_mode;
            ++seen;
        }
        EXPECT_EQ(seen, 5u);  // the implicit Contents and MacOS folders too
        struct stat binary {};
        ASSERT_EQ(::stat((work / "Editor.app/Contents/MacOS/Editor").c_str(), &binary), 0);
        EXPECT_EQ(binary.st_mode & 0777, 0755u);
    }
}

TEST(ArchiveUnpackerTests, ADamagedOrIncompleteArchiveSaysSoAndWhereReadingStopped) {
    const TempDir dir;
    const auto zipOf = [&](const std::string& seed) {
        return ArchiveBuilder(ArchiveKind::zip)
            .file("Editor.app/Contents/Info.plist", "plist " + seed)
            .file("Editor.app/Contents/MacOS/Editor", unpackNoise(200'000) + seed)
            .bytes();
    };
    const std::string first = zipOf("one");
    const std::string second = zipOf("two");
    const std::string tarball = ArchiveBuilder(ArchiveKind::tar, ArchiveCompression::gzip)
                                    .file("Editor.app/Contents/MacOS/Editor", unpackNoise(200'000))
                                    .bytes();
    struct Case {
        const char* label;
        std::string name;
        std::string bytes;
        ArchiveFormat format;
    };
    const std::vector<Case> cases = {
        {"a zip cut short", "Cut.zip", first.substr(0, first.size() / 2), ArchiveFormat::zip},
        {"a zip joined from two files", "Joined.zip", first.substr(0, first.size() / 2) + second.substr(second.size() / 2),
         ArchiveFormat::zip},
        {"a tar.gz cut short", "Cut.tar.gz", tarball.substr(0, tarball.size() / 2), ArchiveFormat::tarball},
        {"no archive at all", "Junk.zip", "this is no archive", ArchiveFormat::zip},
    };
    for (const auto& c : cases) {
        const auto work = dir / ("Work-" + c.name);
        fs::create_directories(work);
        const auto archive = dir.write(c.name, c.bytes);
        const auto error = unpackFailure(archive, c.format, work, *DiskSpace::system());
        const std::string expected = "the downloaded archive " + c.name + " is damaged or incomplete: reading stopped ";
        EXPECT_EQ(error.text().rfind(expected, 0), 0u) << c.label << ": " << error.text();
        EXPECT_EQ(error.text().find("unknown error"), std::string::npos) << c.label;
        EXPECT_EQ(unpack_failure::reading(error.text()), UnpackFailure::archive) << c.label;
    }
}

TEST(ArchiveUnpackerTests, StopsMidwayWhenCancelled) {
    const TempDir dir;
    const auto work = dir / "Work";
    fs::create_directories(work);
    const auto archive =
        ArchiveBuilder(ArchiveKind::tar).file("first", "1").file("second", "2").write(dir / "c.tar");
    ExtractCancellationFlag flag;
    // The engine cancels once the first file has landed: a latch on real progress, not on time.
    const ExtractCancellationTest test = [&] {
        if (fs::exists(work / "first")) flag.cancel();
        return flag.isCancelled();
    };
    EXPECT_THROW(archive_unpacker::unpack(archive, ArchiveFormat::tarball, work, test, *DiskSpace::system()),
                 CancelledError);
    EXPECT_TRUE(fs::exists(work / "first"));
    EXPECT_FALSE(fs::exists(work / "second"));
}

TEST(ExtractTypesTests, FlagStaysCancelledAndPayloadsCompareBothFields) {
    ExtractCancellationFlag flag;
    EXPECT_FALSE(flag.test()());
    flag.cancel();
    flag.cancel();
    EXPECT_TRUE(flag.isCancelled());

    const ExtractedPayload a{"/w/A.app", std::string("A.app")};
    EXPECT_EQ(a, (ExtractedPayload{"/w/A.app", std::string("A.app")}));
    EXPECT_NE(a, (ExtractedPayload{"/w/A.app", std::nullopt}));
    EXPECT_NE(a, (ExtractedPayload{"/w/B.app", std::string("A.app")}));
    EXPECT_EQ(ExtractError::toolFailed("x"), ExtractError::toolFailed("x"));
    EXPECT_FALSE(ExtractError::toolFailed("x") == ExtractError::toolFailed("y"));
    EXPECT_FALSE(ExtractError::noAppFound() == ExtractError::ambiguousBuild());
}

}  // namespace
}  // namespace quellmark
