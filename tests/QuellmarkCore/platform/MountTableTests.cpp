#include "QuellmarkCore/platform/MountTable.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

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
        {"/", "ext4", true, false, true, std::nullopt},
        {"/proc", "proc", true, false, false, std::nullopt},
        {"/Volumes/Games Disk", "APFS", true, false, true, std::nullopt},
        {"/Volumes/Backup", "apfs", true, true, true, std::nullopt},
        {"/mnt/share", "nfs4", false, false, true, std::nullopt},
        {"/media/usb", "vfat", true, false, false, std::nullopt},
        {"/Volumes/Old", "hfsplus", true, true, true, std::nullopt},  // read-only file system
    };
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(volumes[i], expected[i]) << "row " << i << " " << expected[i].mountPoint;
    }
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
