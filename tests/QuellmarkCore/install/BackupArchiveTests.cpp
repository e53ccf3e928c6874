// The stored zip a backup is kept in, written by the real archive tool over a real bundle: its
// entries are stored, and the size the free-space check counts bounds the archive closely.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QuellmarkCore/install/BackupArchive.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::string_view kArchiveTool = "/usr/bin/bsdtar";

CommandResult runArchiveTool(const std::vector<std::string>& arguments) {
    return InstallerConfig::defaultRunChild(
        CommandRequest(std::string(kArchiveTool), arguments, {}, 1 << 20, 60), {});
}

TEST(BackupArchiveTest, EntriesAreStoredAndTheCountedSizeBoundsTheArchive) {
    TempDir temp;
    // Many small files (a whole block each on disk, only their bytes in the archive), a large
    // file that deflate would shrink to almost nothing, nested folders and a link.
    constexpr int kSmallFiles = 120;
    for (int i = 0; i < kSmallFiles; ++i) {
        temp.write("Editor.app/Contents/Resources/en.lproj/item" + std::to_string(i) + ".strings",
                   std::string(37 + i, 's'));
    }
    temp.write("Editor.app/Contents/MacOS/Editor", std::string(600'000, 'x'));
    temp.write("Editor.app/Contents/Frameworks/Kit.framework/Versions/A/Kit", "kit");
    fs::create_symlink("A", temp / "Editor.app/Contents/Frameworks/Kit.framework/Versions/Current");
    const fs::path bundle = temp / "Editor.app";

    const fs::path archive = temp / "backup.zip";
    const auto written = runArchiveTool(backup_archive::arguments(bundle, archive));
    ASSERT_EQ(written.status, 0) << written.stderr;

    const auto archived = static_cast<std::int64_t>(fs::file_size(archive));
    // Stored: the compressible binary is in it byte for byte.
    EXPECT_GT(archived, 600'000);
    const std::int64_t counted = backup_archive::storedBytes(bundle);
    EXPECT_GE(counted, BackupStore::allocatedSize(archive));
    // Close: within the counted headers' spare room, nowhere near the bundle's blocks.
    EXPECT_LT(counted - archived, 300 * (kSmallFiles + 12) + 6'000);
    EXPECT_LT(counted, BackupStore::directorySize(bundle));

    // The bundle folder itself is the archive's top entry, the link kept as a link.
    const auto listing = runArchiveTool({"-t", "-v", "-f", archive.string()});
    ASSERT_EQ(listing.status, 0);
    EXPECT_NE(listing.stdout.find("Editor.app/Contents/MacOS/Editor"), std::string::npos);
    EXPECT_NE(listing.stdout.find("Versions/Current -> A"), std::string::npos);
}

}  // namespace
}  // namespace quellmark
