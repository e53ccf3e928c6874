// The disk image tool over real 7-Zip runs: ISO-9660 images named ".dmg" stand in for disk images,
// tarballs named ".dmg" carry what 7-Zip does not read from an ISO (links, devices).

#include "QuellmarkCore/downloads/DiskImageMounts.hpp"
#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/downloads/Extractor.hpp"
#include "QuellmarkCore/downloads/UnpackFailure.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/ArchiveBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveBuilder;
using testing::ArchiveKind;
using testing::TempDir;

// A tool whose registry lives in the test's folder.
struct DmgToolBench {
    TempDir dir;
    fs::path registry = dir / "Support/DiskImages.json";
    DiskImageTool tool = makeTool({});

    DiskImageTool makeTool(UnpackLimits limits) const {
        DiskImageTool::Settings settings;
        settings.registry = registry;
        settings.limits = limits;
        return DiskImageTool(settings);
    }
    std::string run(const std::vector<std::string>& arguments, const ExtractCancellationTest& cancel = {}) const {
        return tool.run(std::string(DiskImageTool::path), arguments, std::nullopt, cancel);
    }
    std::vector<std::string> attachArgs(const fs::path& image, const fs::path& mount) const {
        return {"attach", image.string(), "-nobrowse", "-readonly", "-noverify", "-mountpoint", mount.string()};
    }
    std::vector<DiskImageMounts::Attached> listed() const {
        return DiskImageMounts::attached(tool.runner());
    }
};

class DmgFixedSpace : public DiskSpace {
public:
    explicit DmgFixedSpace(std::int64_t bytes) : bytes_(bytes) {}
    std::optional<std::int64_t> availableBytes(const fs::path&) const override { return bytes_; }

private:
    std::int64_t bytes_;
};

fs::path dmgEditorImage(const fs::path& file) {
    return ArchiveBuilder(ArchiveKind::iso9660)
        .file("Editor.app/Contents/facts", "e\n1.0\n1\n")
        .file("Editor.app/Contents/MacOS/Editor", "#!/bin/sh\n", 0755)
        .write(file);
}

std::string dmgFailureText(const std::function<void()>& body) {
    try {
        body();
    } catch (const ExtractError& error) {
        EXPECT_EQ(error.kind(), ExtractErrorKind::toolFailed);
        return error.text();
    }
    ADD_FAILURE() << "no failure";
    return {};
}

TEST(DiskImageToolTests, AttachUnpacksIntoAPrivateFolderThatTheListingShowsAndDetachRemoves) {
    const DmgToolBench bench;
    const auto image = dmgEditorImage(bench.dir / "Staging/e/Editor.dmg");
    const auto mount = bench.dir / "Work/e/mount";

    const std::string printed = bench.run(bench.attachArgs(image, mount));
    EXPECT_EQ(printed, "/dev/disk2\t\t" + mount.string() + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(mount.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(bench.dir.read("Work/e/mount/Editor.app/Contents/facts"), "e\n1.0\n1\n");

    const auto attached = bench.listed();
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0], (DiskImageMounts::Attached{image.string(), "/dev/disk2", {mount.string()},
                                                      static_cast<std::int64_t>(::getuid())}));
    EXPECT_EQ(DiskImageMounts::mountedDevice(mount, bench.tool.runner()), "/dev/disk2");
    EXPECT_EQ(Extractor::fileSystems(bench.run({"imageinfo", "-plist", image.string()})),
              std::vector<std::string>{"Iso"});

    // The same folder again is busy, which the attach retries after detaching.
    const std::string busy = dmgFailureText([&] { bench.run(bench.attachArgs(image, mount)); });
    EXPECT_TRUE(Extractor::isTransientAttachFailure(busy)) << busy;
    EXPECT_EQ(unpack_failure::reading(busy), UnpackFailure::diskImageBusy);

    // A second image gets the next device.
    const auto other = bench.dir / "Work/f/mount";
    bench.run(bench.attachArgs(image, other));
    EXPECT_EQ(DiskImageMounts::mountedDevice(other, bench.tool.runner()), "/dev/disk3");

    bench.run({"detach", "/dev/disk2"});
    EXPECT_FALSE(fs::exists(mount));
    EXPECT_TRUE(fs::exists(other / "Editor.app"));
    bench.run({"detach", other.string(), "-force"});
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(bench.listed().empty());
    const std::string unknown = dmgFailureText([&] { bench.run({"detach", "/dev/disk2"}); });
    EXPECT_EQ(unknown.substr(0, unknown.find('\n')), "hdiutil detach exited with status 1");
}

TEST(DiskImageToolTests, ImageContentsAreScreenedAndNothingIsLeftOfARefusal) {
    const TempDir outside;
    struct Case {
        const char* label;
        ArchiveBuilder builder;
        UnpackLimits limits;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a file written through a link", ArchiveBuilder(ArchiveKind::tar).symlink("up", outside.path().string()).file("up/evil", "x"),
         {}, "the disk image writes through a link: up/evil"},
        {"a relative link climbing out", ArchiveBuilder(ArchiveKind::tar).symlink("A.app/up", "../../x"), {},
         "the disk image holds a link leading outside it: A.app/up -> ../../x"},
        {"a chain of links leading out",
         ArchiveBuilder(ArchiveKind::tar).directory("z").symlink("x/y/b", "../../z").symlink("a", "x/y/b/../../.."), {},
         "the disk image holds a link leading outside it: a"},
        {"a device", ArchiveBuilder(ArchiveKind::tar).file("A.app/x", "x").device("A.app/dev", 1, 3), {},
         "the disk image holds a device, FIFO or socket: A.app/dev"},
        {"too many entries", ArchiveBuilder(ArchiveKind::iso9660).file("A.app/x", "x").file("A.app/y", "y"),
         UnpackLimits{2, 1 << 20}, "the disk image holds more than 2 entries"},
        {"too many bytes", ArchiveBuilder(ArchiveKind::iso9660).file("A.app/x", std::string(4096, 'x')),
         UnpackLimits{100, 1000}, "the disk image unpacks to more than 1000 bytes"},
    };
    for (const auto& c : cases) {
        const DmgToolBench bench;
        const DiskImageTool tool = bench.makeTool(c.limits);
        const auto image = c.builder.write(bench.dir / "Staging/a/A.dmg");
        const auto mount = bench.dir / "Work/a/mount";
        const std::string text = dmgFailureText(
            [&] { tool.run(std::string(DiskImageTool::path), bench.attachArgs(image, mount), std::nullopt, {}); });
        EXPECT_EQ(text.substr(0, text.find('\n')), "hdiutil attach exited with status 1") << c.label;
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.label << ": " << text;
        EXPECT_FALSE(fs::exists(mount)) << c.label;
        EXPECT_TRUE(bench.listed().empty()) << c.label;
        EXPECT_FALSE(fs::exists(outside / "evil")) << c.label;
    }
}

TEST(DiskImageToolTests, LinksThatStayInsideAreKeptAndAbsoluteOnesAreRootedInTheFolder) {
    const DmgToolBench bench;
    const auto image = ArchiveBuilder(ArchiveKind::tar)
                           .file("A.app/Contents/Frameworks/F.framework/Versions/A/F", "f")
                           .symlink("A.app/Contents/Frameworks/F.framework/Versions/Current", "A")
                           .symlink("A.app/Contents/Frameworks/F.framework/F", "../F.framework/Versions/Current/F")
                           .symlink("Applications", "/Applications")
                           .write(bench.dir / "Staging/a/A.dmg");
    const auto mount = bench.dir / "Work/a/mount";
    bench.run(bench.attachArgs(image, mount));
    EXPECT_EQ(bench.dir.read("Work/a/mount/A.app/Contents/Frameworks/F.framework/F"), "f");
    EXPECT_EQ(fs::read_symlink(mount / "Applications"), mount / "Applications");
}

TEST(DiskImageToolTests, AnUnreadableImageOrACancelledAttachLeavesNothing) {
    const DmgToolBench bench;
    const auto mount = bench.dir / "Work/a/mount";
    const auto junk = bench.dir.write("Staging/a/junk.dmg", "this is no disk image");
    const std::string text = dmgFailureText([&] { bench.run(bench.attachArgs(junk, mount)); });
    EXPECT_EQ(text.substr(0, 27), "hdiutil attach exited with ") << text;
    EXPECT_EQ(unpack_failure::reading(text), UnpackFailure::archive);
    EXPECT_FALSE(fs::exists(mount));

    const auto image = dmgEditorImage(bench.dir / "Staging/a/Editor.dmg");
    EXPECT_THROW(bench.run(bench.attachArgs(image, mount), [] { return true; }), CancelledError);
    EXPECT_FALSE(fs::exists(mount));
    EXPECT_TRUE(bench.listed().empty());
}

// An MBR whose only partition holds no file system: 7-Zip opens the partition map and nothing in it.
std::string dmgPartitionMapOnly() {
    std::string bytes(4096, '\0');
    const unsigned char entry[16] = {0, 0, 0, 0, 0x83, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0};
    std::copy(std::begin(entry), std::end(entry), bytes.begin() + 446);
    bytes[510] = static_cast<char>(0x55);
    bytes[511] = static_cast<char>(0xAA);
    return bytes;
}

TEST(DiskImageToolTests, AnImageWithoutAReadableFileSystemIsARefusedMountWithItsNote) {
    const DmgToolBench bench;
    const auto image = bench.dir.write("Staging/a/Disk.dmg", dmgPartitionMapOnly());
    const auto mount = bench.dir / "Work/a/mount";
    std::vector<double> pauses;
    const std::string text = dmgFailureText([&] {
        Extractor::attach(image, mount, {}, bench.tool.runner(), [&](double s) { pauses.push_back(s); });
    });
    EXPECT_NE(text.find("no mountable file systems\nhdiutil imageinfo reads Linux in the image, "
                        "so the image is sound and this Mac refused to mount it"),
              std::string::npos)
        << text;
    EXPECT_TRUE(Extractor::isRefusedMount(text));
    EXPECT_EQ(unpack_failure::reading(text), UnpackFailure::mountRefused);
    EXPECT_TRUE(pauses.empty());
    EXPECT_FALSE(fs::exists(mount));
}

TEST(DiskImageToolTests, ABusyRegistryIsRetriedAfterThePause) {
    const DmgToolBench bench;
    const auto image = dmgEditorImage(bench.dir / "Staging/e/Editor.dmg");
    const auto mount = bench.dir / "Work/e/mount";
    fs::create_directories(bench.registry.parent_path());
    const fs::path lockPath = bench.registry.string() + ".lock";
    int holder = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    std::vector<double> pauses;
    Extractor::attach(image, mount, {}, bench.tool.runner(), [&](double seconds) {
        pauses.push_back(seconds);
        ::close(holder);  // the other writer is done
    });
    EXPECT_EQ(pauses, std::vector<double>{0.5});
    EXPECT_TRUE(fs::exists(mount / "Editor.app/Contents/facts"));
    DiskImageMounts::detachOwnMount(mount, bench.tool.runner(), [](double) {});
    EXPECT_FALSE(fs::exists(mount));
}

// A 7-Zip archive named ".dmg" (7-Zip opens it as the image's file system), made by 7-Zip.
fs::path dmgSevenZipImage(const TempDir& dir, const std::string& name, std::uint64_t zeroBytes) {
    const auto source = dir / "source";
    fs::create_directories(source / "Editor.app/Contents");
    {
        std::ofstream out(source / "Editor.app/Contents/zeros", std::ios::binary);
        const std::string block(1 << 20, '\0');
        for (std::uint64_t written = 0; written < zeroBytes; written += block.size()) out << block;
    }
    const auto image = dir / "Staging/b" / name;
    fs::create_directories(image.parent_path());
    const std::string command =
        "cd '" + source.string() + "' && /usr/bin/7z a -t7z -bd '" + image.string() + "' Editor.app >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    fs::remove_all(source);
    return image;
}

TEST(DiskImageToolTests, ABombIsRefusedFromItsListingBeforeAnythingIsWritten) {
    const DmgToolBench bench;
    const auto image = dmgSevenZipImage(bench.dir, "Bomb.dmg", std::uint64_t{64} << 20);
    const auto cap = UnpackLimits{}.byteCap(fs::file_size(image));
    ASSERT_LT(cap, std::uint64_t{64} << 20);
    const auto mount = bench.dir / "Work/b/mount";
    const std::string text = dmgFailureText([&] { bench.run(bench.attachArgs(image, mount)); });
    EXPECT_NE(text.find(fmt::format("the disk image unpacks to more than {} bytes", cap)), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(mount));
    EXPECT_TRUE(bench.listed().empty());

    // The volume keeps the floor above twice the image's contents (the payload is copied out).
    DiskImageTool::Settings settings = bench.tool.settings();
    settings.diskSpace = std::make_shared<DmgFixedSpace>(2'000'000'000 + 30);
    const auto small = dmgEditorImage(bench.dir / "Staging/e/Editor.dmg");
    const std::string full = dmgFailureText([&] { DiskImageTool(settings).run(std::string(DiskImageTool::path), bench.attachArgs(small, mount), std::nullopt, {}); });
    EXPECT_NE(full.find("kept free (No space left on device)"), std::string::npos) << full;
    EXPECT_EQ(unpack_failure::reading(full), UnpackFailure::diskFull);
    EXPECT_FALSE(fs::exists(mount));
}

TEST(DiskImageToolTests, SevenZipRunsWithinItsMemoryBound) {
    const DmgToolBench bench;
    const auto image = dmgEditorImage(bench.dir / "Staging/e/Editor.dmg");
    const auto mount = bench.dir / "Work/e/mount";
    DiskImageTool::Settings settings = bench.tool.settings();
    settings.memoryLimitBytes = std::uint64_t{1} << 20;  // too little to start at all
    const std::string text = dmgFailureText(
        [&] { DiskImageTool(settings).run(std::string(DiskImageTool::path), bench.attachArgs(image, mount), std::nullopt, {}); });
    EXPECT_EQ(text.substr(0, text.find('\n')).rfind("hdiutil attach exited with status", 0), 0u) << text;
    EXPECT_FALSE(fs::exists(mount));
    // The standard bound leaves room for a real image.
    EXPECT_EQ(bench.tool.settings().memoryLimitBytes, std::uint64_t{1} << 30);
    bench.run(bench.attachArgs(image, mount));
    EXPECT_TRUE(fs::exists(mount / "Editor.app/Contents/facts"));
}

struct DmgUmask {
    explicit DmgUmask(mode_t mask) : previous(::umask(mask)) {}
    ~DmgUmask() { ::umask(previous); }
    mode_t previous;
};

TEST(DiskImageToolTests, NothingUnpackedLetsOthersWriteWhateverTheUmask) {
    const DmgUmask open(0);
    const DmgToolBench bench;
    const auto image = ArchiveBuilder(ArchiveKind::tar)
                           .directory("Editor.app", 0777)
                           .file("Editor.app/Contents/Info.plist", "x", 0666)
                           .file("Editor.app/Contents/MacOS/Editor", "x", 0777)
                           .write(bench.dir / "Staging/e/Editor.dmg");
    const auto mount = bench.dir / "Work/e/mount";
    bench.run(bench.attachArgs(image, mount));
    std::size_t seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(mount)) {
        struct stat info {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07022, 0u) << entry.path() << " " << std::oct << info.st_mode;
        ++seen;
    }
    EXPECT_EQ(seen, 5u);
    struct stat binary {};
    ASSERT_EQ(::stat((mount / "Editor.app/Contents/MacOS/Editor").c_str(), &binary), 0);
    EXPECT_NE(binary.st_mode & 0100, 0u);
}

TEST(DiskImageToolTests, FailureHeaderNamesTheToolAndAVerb) {
    struct Case {
        std::string tool;
        std::vector<std::string> arguments;
        std::int32_t status;
        bool signal;
        std::string header;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/hdiutil", {"attach", "/x.dmg"}, 1, false, "hdiutil attach exited with status 1"},
        {"/usr/bin/ditto", {"-x", "-k"}, 1, false, "ditto exited with status 1"},
        {"/usr/bin/hdiutil", {"detach2"}, 2, false, "hdiutil exited with status 2"},
        {"/usr/bin/hdiutil", {}, 15, true, "hdiutil was stopped by signal 15"},
        {"/usr/bin/hdiutil", {"imageinfo"}, 9, true, "hdiutil imageinfo was stopped by signal 9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Extractor::failureHeader(c.tool, c.arguments, c.status, c.signal), c.header);
    }
}

}  // namespace
}  // namespace quellmark
