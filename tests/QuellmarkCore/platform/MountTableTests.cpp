#include "QuellmarkCore/platform/MountTable.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using testing::TempDir;

// Lines as the kernel writes them, with optional fields, escapes and one broken line.
constexpr std::string_view kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "40 22 259:2 / /Volumes/Games\\040Disk rw,noatime shared:30 master:2 - APFS /dev/nvme0n1p2 rw\n"
    "41 22 0:50 / /Volumes/Backup ro,relatime - apfs /dev/sdb1 ro\n"
    "42 22 0:51 / /mnt/share rw,relatime shared:40 - nfs4 server:/export rw,vers=4.2\n"
    "43 22 0:52 / /media/usb rw,relatime - vfat /dev/sdc1 rw,x-gvfs-hide\n"
    "44 22 0:53 / /Volumes/Old rw - hfsplus /dev/sdd1 ro\n"
    "this line is not a mount\n"
    "45 22 0:54 / /Volumes/Short rw - apfs\n";

TEST(MountTable, ParsesMountInfo) {
    auto volumes = mount_table::parseMountInfo(kMountInfo);
    const std::vector<MountedVolume> expected = {
        {"/", "ext4", true, false, true, std::nullopt, "8:1", false},
        {"/proc", "proc", true, false, false, std::nullopt, "0:21", false},
        {"/Volumes/Games Disk", "APFS", true, false, true, std::nullopt, "259:2", false},
        {"/Volumes/Backup", "apfs", true, true, true, std::nullopt, "0:50", false},
        {"/mnt/share", "nfs4", false, false, true, std::nullopt, "0:51", false},
        {"/media/usb", "vfat", true, false, false, std::nullopt, "0:52", true},  // no owners
        {"/Volumes/Old", "hfsplus", true, true, true, std::nullopt, "0:53", false},  // read-only
    };
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(volumes[i], expected[i]) << "row " << i << " " << expected[i].mountPoint;
    }
}

TEST(MountTable, TheLongestContainingMountPointHoldsAPath) {
    const auto volumes = mount_table::parseMountInfo(kMountInfo);
    struct Case {
        const char* path;
        const char* mountPoint;
    };
    const std::vector<Case> cases = {
        {"/home/ann", "/"},
        {"/media/usb", "/media/usb"},
        {"/media/usb/Apps/Editor.app", "/media/usb"},
        {"/media/usbx", "/"},
        {"/Volumes/Games Disk/Applications", "/Volumes/Games Disk"},
    };
    for (const auto& c : cases) {
        const auto volume = mount_table::holding(c.path, volumes);
        ASSERT_TRUE(volume.has_value()) << c.path;
        EXPECT_EQ(volume->mountPoint, c.mountPoint) << c.path;
    }
    EXPECT_EQ(mount_table::holding("/anything", {}), std::nullopt);
}

TEST(MountTable, TheInternalFlagComesFromTheDisksRemovableMark) {
    TempDir sys;
    const auto disk = [&](const std::string& name, const std::string& removable) {
        std::filesystem::create_directories(sys / "devices" / name / (name + "1"));
        writeFileAtomically(sys / "devices" / name / "removable", removable + "\n");
        writeFileAtomically(sys / "devices" / name / (name + "1") / "partition", "1\n");
    };
    disk("sda", "0");
    disk("sdb", "1");
    std::filesystem::create_directories(sys / "dev/block");
    std::filesystem::create_directory_symlink("../../devices/sda/sda1", sys / "dev/block/8:1");
    std::filesystem::create_directory_symlink("../../devices/sdb/sdb1", sys / "dev/block/8:17");
    std::filesystem::create_directory_symlink("../../devices/sdb", sys / "dev/block/8:16");

    MountedVolume volume;
    const auto flagOf = [&](std::string device) {
        volume.device = std::move(device);
        return mount_table::internalFlag(volume, sys.path());
    };
    EXPECT_EQ(flagOf("8:1"), true);
    EXPECT_EQ(flagOf("8:17"), false);
    EXPECT_EQ(flagOf("8:16"), false);  // the whole disk
    EXPECT_EQ(flagOf("0:52"), std::nullopt);
    EXPECT_EQ(flagOf(""), std::nullopt);
}

TEST(MountTable, ReadsThisMachinesTable) {
    auto volumes = mount_table::read();
    bool sawRoot = false;
    for (const auto& volume : volumes) {
        sawRoot = sawRoot || volume.mountPoint == "/";
    }
    EXPECT_TRUE(sawRoot);
}

}  // namespace
}  // namespace quellmark
