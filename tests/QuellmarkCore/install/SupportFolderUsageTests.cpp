// The support folder's space by kind, in allocated blocks, over real folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "QuellmarkCore/install/SupportFolderUsage.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::int64_t usageBlocks(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

TEST(SupportFolderUsageTest, CountsAllocatedSpaceByKind) {
    TempDir temp;
    const fs::path support = temp / "support";
    const auto backup = temp.write("support/Backups.noindex", std::string(5000, 'b'));  // a file
    const auto staged = temp.write("support/Staging/key/Editor.zip", "abc");
    const auto unpacked = temp.write("support/Work/key/Editor.app/Contents/.hidden", "h");
    const auto clearing = temp.write("support/Clearing/Work-key-1/x", std::string(9000, 'c'));
    const auto lower = temp.write("support/staging/file", "s");
    const auto dotfile = temp.write("support/.state.json", "{}");
    // Links count nothing, wherever they point.
    const auto large = temp.write("elsewhere/large", std::string(200'000, 'l'));
    fs::create_directory_symlink(temp / "elsewhere", support / "Linked");
    fs::create_symlink(large, support / "Work/key/large");

    // A file of a few bytes counts the block it takes, not its length.
    ASSERT_GT(usageBlocks(staged), 3);
    const auto usage = SupportFolderUsage::measure(support);
    EXPECT_EQ(usage, (SupportFolderUsage{usageBlocks(backup),
                                         usageBlocks(staged) + usageBlocks(unpacked) +
                                             usageBlocks(clearing),
                                         usageBlocks(lower) + usageBlocks(dotfile)}));

    EXPECT_EQ(SupportFolderUsage::measure(temp / "missing"), SupportFolderUsage{});
    EXPECT_EQ(SupportFolderUsage::measure(staged), SupportFolderUsage{});
    EXPECT_EQ((SupportFolderUsage{1, 2, 3}.total()), 6);
    EXPECT_EQ(SupportFolderUsage::temporaryFolders(),
              (std::set<std::string>{"Clearing", "Staging", "Work"}));
}

TEST(SupportFolderUsageTest, AnotherVolumeMountedBelowCountsNothing) {
    // /dev/shm is a volume of its own mounted inside /dev: measured from /dev, what lies on it
    // must not count.
    struct stat dev {};
    struct stat shm {};
    if (::stat("/dev", &dev) != 0 || ::stat("/dev/shm", &shm) != 0 || dev.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no separate volume at /dev/shm";
    }
    TempDir onShm("/dev/shm");
    const auto big = onShm.write("big", std::string(4 << 20, 'x'));
    ASSERT_GE(usageBlocks(big), 4 << 20);
    EXPECT_LT(SupportFolderUsage::measure("/dev").total(), 4 << 20);
}

}  // namespace
}  // namespace quellmark
