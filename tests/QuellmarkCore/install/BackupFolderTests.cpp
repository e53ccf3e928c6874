// Where copies go (the chosen folder and its refusals), how they are named and recognised, and the
// move of the legacy folder, over real folders in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestPaths.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
namespace bf = backup_folder;
using testing::TempDir;

TEST(BackupFolderTest, ResolvesTheChosenFolderOrSaysWhyNot) {
    TempDir temp;
    const fs::path fallback = temp / "support/Backups.noindex";
    const fs::path scanned = temp / "Applications";
    fs::create_directories(scanned / "Tools");
    fs::create_directories(temp / "Applications2");
    fs::create_directories(temp / "Keep");
    temp.write("file", "x");
    const std::vector<fs::path> scans{scanned};

    for (const std::optional<std::string>& blank : {std::optional<std::string>(),
                                                   std::optional<std::string>("  "),
                                                   std::optional<std::string>("")}) {
        const auto resolution = bf::resolve(blank, fallback, scans);
        EXPECT_EQ(resolution, (bf::Resolution{fallback, std::nullopt, std::nullopt}));
        EXPECT_TRUE(resolution.isDefault());
    }

    const std::vector<std::pair<fs::path, bf::Refusal>> refused{
        {temp / "Tools/Editor.APP/Contents", bf::Refusal::insideAppBundle},
        {scanned, bf::Refusal::insideScanLocation},
        {scanned / "Tools", bf::Refusal::insideScanLocation},
        {temp / "file", bf::Refusal::missing},
        {temp / "nothing", bf::Refusal::missing}};
    for (const auto& [chosen, why] : refused) {
        const auto resolution = bf::resolve(" " + chosen.string() + "\n", fallback, scans);
        EXPECT_EQ(resolution, (bf::Resolution{fallback, chosen, why})) << chosen;
        EXPECT_TRUE(resolution.isDefault());
        EXPECT_FALSE(bf::refusalSentence(why).empty());
        EXPECT_EQ(bf::roots(resolution, fallback), std::vector<fs::path>{fallback});
    }

    const auto sibling = bf::resolve((temp / "Applications2").string(), fallback, scans);
    EXPECT_EQ(sibling.refusal, std::nullopt);
    const auto accepted = bf::resolve((temp / "Keep/").string(), fallback, scans);
    EXPECT_EQ(accepted, (bf::Resolution{temp / "Keep/Quellmark Backups.noindex", temp / "Keep",
                                        std::nullopt}));
    EXPECT_FALSE(accepted.isDefault());
    EXPECT_EQ(bf::roots(accepted, fallback),
              (std::vector<fs::path>{temp / "Keep/Quellmark Backups.noindex", fallback}));
    EXPECT_EQ(bf::prepareForOpening(accepted), accepted.location);
    EXPECT_TRUE(fs::is_directory(accepted.location));

    if (::geteuid() != 0) {
        fs::create_directories(temp / "Locked");
        fs::permissions(temp / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(bf::resolve((temp / "Locked").string(), fallback, scans).refusal,
                  bf::Refusal::notWritable);
        fs::permissions(temp / "Locked", fs::perms::owner_all);
    }
}

// A link is judged by where it leads: into a scanned folder or into a bundle it is refused as
// the place itself would be; a link to an ordinary folder is used, copies going where it leads.
TEST(BackupFolderTest, ALinkIsJudgedByWhereItLeads) {
    TempDir temp;
    const fs::path fallback = temp / "support/Backups.noindex";
    const fs::path scanned = temp / "Applications";
    fs::create_directories(scanned / "Tools");
    fs::create_directories(temp / "Editor.app/Contents");
    fs::create_directories(temp / "Keep");
    fs::create_directory_symlink(scanned / "Tools", temp / "into-scanned");
    fs::create_directory_symlink(temp / "Editor.app/Contents", temp / "into-bundle");
    fs::create_directory_symlink(temp / "Keep", temp / "to-keep");
    // A scanned folder reached through a link of its own.
    fs::create_directory_symlink(temp / "Keep", temp / "scanned-link");
    const std::vector<fs::path> scans{scanned};

    EXPECT_EQ(bf::resolve((temp / "into-scanned").string(), fallback, scans),
              (bf::Resolution{fallback, temp / "into-scanned", bf::Refusal::insideScanLocation}));
    EXPECT_EQ(bf::resolve((temp / "into-bundle").string(), fallback, scans),
              (bf::Resolution{fallback, temp / "into-bundle", bf::Refusal::insideAppBundle}));
    EXPECT_EQ(
        bf::resolve((temp / "to-keep").string(), fallback, scans),
        (bf::Resolution{temp / "Keep/Quellmark Backups.noindex", temp / "to-keep", std::nullopt}));
    EXPECT_EQ(bf::resolve((temp / "Keep").string(), fallback, {temp / "scanned-link"}).refusal,
              bf::Refusal::insideScanLocation);
}

TEST(BackupFolderTest, OpeningFailsWhenAParentIsAFile) {
    TempDir temp;
    temp.write("plain", "x");
    const bf::Resolution resolution{temp / "plain/Backups.noindex", std::nullopt, std::nullopt};
    EXPECT_THROW(bf::prepareForOpening(resolution), fs::filesystem_error);
}

TEST(BackupFolderTest, NamesAndRecognisesCopies) {
    for (const char* finished : {"backup-1712-ABC.zip", "backup-1712-ABC.app",
                                       "backup-\u0663\u0664-ABC.zip"}) {
        EXPECT_TRUE(bf::isQuellmarkBackup(fs::path("/r/a") / finished)) << finished;
    }
    for (const char* other : {"backup-1712-.zip", "backup--ABC.zip", "backup-17x-ABC.zip",
                                    "backup-1712-ABC.ZIP", "Backup-1712-ABC.zip", "Editor.app",
                                    "backup-1712-ABC.zip.partial", "notes.txt"}) {
        EXPECT_FALSE(bf::isQuellmarkBackup(fs::path("/r/a") / other)) << other;
    }
    const auto start = bf::unfinishedBackupStart("/r/a/backup-1712-ABC.zip.partial");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->time_since_epoch(), std::chrono::seconds(1712));
    EXPECT_EQ(bf::unfinishedBackupStart("/r/a/backup-1712-ABC.partial"), std::nullopt);
    EXPECT_EQ(bf::unfinishedBackupStart("/r/a/backup-1712-ABC.zip"), std::nullopt);
    EXPECT_EQ(bf::unfinishedBackupStart("/r/a/backup-\u0663-ABC.zip.partial"), std::nullopt);
    // Only a time the clock can hold: the largest whole second it holds, and no further.
    const auto most =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max())
            .count();
    const auto latest =
        bf::unfinishedBackupStart("/r/a/backup-" + std::to_string(most) + "-ABC.zip.partial");
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->time_since_epoch(), std::chrono::seconds(most));
    EXPECT_EQ(
        bf::unfinishedBackupStart("/r/a/backup-" + std::to_string(most + 1) + "-ABC.zip.partial"),
        std::nullopt);
    const auto beyond = readFileIfSmall(
        fs::path(QUELLMARK_TEST_FIXTURES) / "install" / "backup-name-seconds-overflow.txt", 4096);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(bf::unfinishedBackupStart(fs::path("/r/a") / *beyond), std::nullopt);

    const auto date = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'712'999));
    const fs::path first = bf::nextBackupPath("/root", "com.example.Editor", date);
    const fs::path second = bf::nextBackupPath("/root", "com.example.Editor", date);
    EXPECT_EQ(first.parent_path(), fs::path("/root") / FilesystemKey::component("com.example.Editor"));
    EXPECT_TRUE(first.filename().string().starts_with("backup-1712-"));
    EXPECT_TRUE(bf::isQuellmarkBackup(first));
    EXPECT_EQ(first.extension(), ".zip");
    EXPECT_NE(first, second);
}

TEST(BackupFolderTest, ReadsWhyACopyFailed) {
    EXPECT_EQ(readBackupRefusal("cp: x: OPERATION NOT PERMITTED"), BackupRefusal::unreadable);
    EXPECT_EQ(readBackupRefusal("open: Permission denied"), BackupRefusal::unreadable);
    EXPECT_EQ(readBackupRefusal("No space left on device"), BackupRefusal::other);
}

std::vector<std::string> relocationSorted(std::vector<fs::path> paths) {
    std::vector<std::string> names;
    for (const auto& path : paths) {
        names.push_back(path.string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BackupFolderTest, RenamesTheLegacyFolderWhenNoCurrentOneExists) {
    TempDir support;
    support.write("Backups/a/backup-1-A.app/Contents/Info.plist", "x");
    support.write("Backups/b/backup-2-B.zip", "z");
    support.write("Backups/b/backup-3-C.app/x", "y");
    const auto moved = backup_relocation::run(support.path());
    EXPECT_EQ(relocationSorted(moved),
              (std::vector<std::string>{(support / "Backups/a/backup-1-A.app").string(),
                                        (support / "Backups/b/backup-3-C.app").string()}));
    EXPECT_FALSE(fs::exists(support / "Backups"));
    EXPECT_TRUE(fs::exists(support / "Backups.noindex/b/backup-2-B.zip"));
    EXPECT_TRUE(backup_relocation::run(support.path()).empty());
}

TEST(BackupFolderTest, MergesTheLegacyFolderWithoutOverwriting) {
    TempDir support;
    support.write("Backups/a/backup-1-A.app/x", "legacy");
    support.write("Backups/a/backup-2-B.app/x", "legacy");
    support.write("Backups/c/backup-3-C.zip", "legacy");
    support.write("Backups/.DS_Store", "");
    support.write("Backups.noindex/a/backup-2-B.app/x", "current");
    const auto moved = backup_relocation::run(support.path());
    EXPECT_EQ(relocationSorted(moved),
              (std::vector<std::string>{(support / "Backups/a/backup-1-A.app").string()}));
    EXPECT_EQ(support.read("Backups.noindex/a/backup-2-B.app/x"), "current");
    EXPECT_EQ(support.read("Backups.noindex/a/backup-1-A.app/x"), "legacy");
    EXPECT_EQ(support.read("Backups.noindex/c/backup-3-C.zip"), "legacy");
    // What could not move keeps the legacy folder for the next start.
    EXPECT_EQ(support.read("Backups/a/backup-2-B.app/x"), "legacy");
    EXPECT_TRUE(fs::exists(support / "Backups/a"));
}

TEST(BackupFolderTest, RemovesTheLegacyFolderOnceEmpty) {
    TempDir support;
    support.write("Backups/a/backup-1-A.zip", "legacy");
    support.write("Backups/.DS_Store", "");
    fs::create_directories(support / "Backups.noindex/a");
    EXPECT_TRUE(backup_relocation::run(support.path()).empty());
    EXPECT_FALSE(fs::exists(support / "Backups"));
    EXPECT_EQ(support.read("Backups.noindex/a/backup-1-A.zip"), "legacy");
    // A legacy name that is a file is left alone.
    support.write("Backups", "not a folder");
    EXPECT_TRUE(backup_relocation::run(support.path()).empty());
    EXPECT_TRUE(fs::is_regular_file(support / "Backups"));
}

}  // namespace
}  // namespace quellmark
