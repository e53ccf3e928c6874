// Unpacking zip archives and tarballs in process: hostile archives write nothing outside the work
// folder, caps hold against lying sizes, and cancellation stops between blocks.

#include "QuellmarkCore/downloads/ArchiveUnpacker.hpp"
#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/downloads/ExtractError.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
    const auto big = ArchiveBuilder(ArchiveKind::tar).file("big", std::string(4096, 'b')).write(dir / "big.tar");
    EXPECT_EQ(unpackFailure(big, ArchiveFormat::tarball, work, UnpackFixedSpace(100)).text(),
              "not enough free space to unpack: 4096 bytes needed, 100 available");
    EXPECT_TRUE(fs::is_empty(work));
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
