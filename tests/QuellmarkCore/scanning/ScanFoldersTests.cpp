#include "QuellmarkCore/scanning/ScanFolders.hpp"
#include "QuellmarkCore/scanning/StoreDiskApplications.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> strings(const std::vector<fs::path>& folders) {
    std::vector<std::string> result;
    for (const auto& folder : folders) {
        result.push_back(folder.string());
    }
    return result;
}

TEST(ScanFolders, ListsTheStandardFoldersFirstWithoutDuplicates) {
    paths::setRootForTesting(std::nullopt);
    struct Row {
        const char* name;
        std::vector<std::string> added;
        std::vector<fs::path> otherDisks;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"nothing added", {}, {}, {"/Applications", "/Users/me/Applications"}},
        {"trailing slash and dot are the same folder",
         {"/Applications/", "/./Applications", "/Users/me/Games/../Applications"},
         {},
         {"/Applications", "/Users/me/Applications"}},
        {"letter case differs: both kept",
         {"/Extra/Apps", "/Extra/APPS", "/Extra/Apps/"},
         {},
         {"/Applications", "/Users/me/Applications", "/Extra/Apps", "/Extra/APPS"}},
        {"added folders before other disks, in order",
         {"/Z", "/A"},
         {"/Volumes/Data/Applications", "/A"},
         {"/Applications", "/Users/me/Applications", "/Z", "/A", "/Volumes/Data/Applications"}},
        {"a missing folder stays",
         {"/does/not/exist"},
         {},
         {"/Applications", "/Users/me/Applications", "/does/not/exist"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(strings(ScanFolders::list("/Users/me", row.added, row.otherDisks)), row.expected)
            << row.name;
    }
}

TEST(ScanFolders, TheApplicationsFolderLivesUnderThePlatformRoot) {
    testing::TempDir root;
    paths::setRootForTesting(root.path());
    auto folders = ScanFolders::list(root / "Users/me", {}, {});
    paths::setRootForTesting(std::nullopt);
    EXPECT_EQ(strings(folders),
              (std::vector<std::string>{(root / "Applications").string(),
                                        (root / "Users/me/Applications").string()}));
}

MountedVolume apfs(std::string mountPoint) {
    return {std::move(mountPoint), "apfs", true, false, true, std::nullopt};
}

TEST(StoreDiskApplications, CandidatesAreWritableLocalApfsVolumesInTheVolumesFolder) {
    auto readOnly = apfs("/Volumes/ReadOnly");
    readOnly.isReadOnly = true;
    auto network = apfs("/Volumes/Network");
    network.isLocal = false;
    auto hidden = apfs("/Volumes/Hidden");
    hidden.isBrowsable = false;
    auto hfs = apfs("/Volumes/Hfs");
    hfs.filesystem = "hfs";
    auto exfat = apfs("/Volumes/ExFat");
    exfat.filesystem = "exfat";
    auto capitals = apfs("/Volumes/Capitals");
    capitals.filesystem = "APFS";
    auto external = apfs("/Volumes/External");
    external.isInternal = false;
    auto internal = apfs("/Volumes/Internal");
    internal.isInternal = true;

    const std::vector<MountedVolume> volumes = {
        apfs("/"),
        apfs("/System/Volumes/Data"),
        apfs("/Volumes/Data/"),       // trailing slash: same as without
        apfs("/Volumes/Deep/Inner"),  // two levels down
        apfs("/mnt/Elsewhere"),
        apfs("/Volumes"),
        readOnly,
        network,
        hidden,
        hfs,
        exfat,
        capitals,
        external,
        internal,
        apfs("/Volumes/Unknown"),  // bus not known: kept
    };
    EXPECT_EQ(StoreDiskApplications::candidates(volumes, "/Volumes/"),
              (std::vector<std::string>{"/Volumes/Data", "/Volumes/Capitals", "/Volumes/Internal",
                                        "/Volumes/Unknown"}));
    EXPECT_TRUE(StoreDiskApplications::candidates(volumes, "/Other").empty());
}

TEST(StoreDiskApplications, StoreFolderNeedsAStoreBundleOnANonSystemVolume) {
    testing::TempDir dir;
    auto volume = [&](const std::string& name) { return (dir / name).string(); };

    dir.write("Store/Applications/Plain.app/Contents/Info.plist", "");
    dir.write("Store/Applications/notes.txt", "");
    dir.write("Store/Applications/SHOUT.APP/Contents/_MASReceipt/receipt", "r");
    dir.write("Phone/Applications/Game.app/Wrapper/iTunesMetadata.plist", "");
    dir.write("NoStore/Applications/Plain.app/Contents/Info.plist", "");
    dir.write("NotABundle/Applications/Store/Contents/_MASReceipt/receipt", "r");
    dir.write("System/Applications/Store.app/Contents/_MASReceipt/receipt", "r");
    dir.write("System/Users/readme", "");
    dir.write("SystemFolder/Applications/Store.app/Contents/_MASReceipt/receipt", "r");
    dir.write("SystemFolder/System", "a file is enough");
    dir.write("Linked/Target/Store.app/Contents/_MASReceipt/receipt", "r");
    fs::create_directory_symlink(dir / "Linked/Target", dir / "Linked/Applications");
    dir.write("FileNamedApplications/Applications", "");
    fs::create_directories(dir / "Empty");

    EXPECT_EQ(StoreDiskApplications::storeFolder(volume("Store")), dir / "Store/Applications");
    EXPECT_EQ(StoreDiskApplications::storeFolder(volume("Store") + "/"),
              dir / "Store/Applications");
    EXPECT_EQ(StoreDiskApplications::storeFolder(volume("Phone")), dir / "Phone/Applications");
    for (const char* name : {"NoStore", "NotABundle", "System", "SystemFolder", "Linked",
                             "FileNamedApplications", "Empty", "Missing"}) {
        EXPECT_EQ(StoreDiskApplications::storeFolder(volume(name)), std::nullopt) << name;
    }

    // Candidates in order, each contributing its store folder when it has one.
    const auto volumesFolder = dir.path().string();
    auto folders = StoreDiskApplications::folders(
        {apfs(volume("Phone")), apfs(volume("NoStore")), apfs(volume("Store"))}, volumesFolder);
    EXPECT_EQ(folders,
              (std::vector<fs::path>{dir / "Phone/Applications", dir / "Store/Applications"}));
}

}  // namespace
}  // namespace quellmark
