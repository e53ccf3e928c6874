#include "QuellmarkCore/scanning/AppFolderChange.hpp"

#include "QuellmarkCore/platform/FolderEvents.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quellmark {
namespace {

namespace f = folder_event_flags;

constexpr std::uint32_t kCreatedDir = f::itemCreated | f::itemIsDir;
constexpr std::uint32_t kCreatedFile = f::itemCreated | f::itemIsFile;
constexpr std::uint32_t kModifiedFile = f::itemModified | f::itemIsFile;

struct FolderChangeRow {
    const char* name;
    std::vector<AppFolderEvent> events;
    std::vector<std::string> roots;
    bool expected;
};

const std::vector<std::string> kApplications = {"/Applications"};

TEST(AppFolderChange, RequiresRescanTable) {
    const std::vector<FolderChangeRow> rows = {
        {"empty batch", {}, kApplications, false},
        // The stream lost track: whatever the path.
        {"must scan subdirs", {{"/elsewhere", f::mustScanSubDirs}}, kApplications, true},
        {"user dropped", {{"/Applications", f::userDropped}}, kApplications, true},
        {"kernel dropped", {{"/Applications", f::kernelDropped}}, kApplications, true},
        {"root changed", {{"/Applications", f::rootChanged}}, kApplications, true},
        {"mount", {{"/Applications/x", f::mount}}, kApplications, true},
        {"unmount", {{"/Applications/x", f::unmount}}, kApplications, true},
        {"dropped after a harmless event",
         {{"/Applications", kCreatedDir}, {"/Volumes/X", f::kernelDropped}},
         kApplications,
         true},
        // Where the event is.
        {"the watched folder itself", {{"/Applications", kCreatedDir}}, kApplications, false},
        {"watched folder with trailing slash",
         {{"/Applications/", kCreatedDir}},
         kApplications,
         false},
        {"bundle in the watched folder",
         {{"/Applications/X.app", kCreatedDir}},
         kApplications,
         true},
        {"sibling folder with a shared prefix",
         {{"/Applications2/X.app", kCreatedDir}},
         kApplications,
         true},
        {"sibling folder, also watched",
         {{"/Applications2/X.app/Contents/MacOS/x", kModifiedFile}},
         {"/Applications", "/Applications2"},
         false},
        {"root of slash matches nothing", {{"/Applications/readme", kCreatedFile}}, {"/"}, true},
        {"no roots at all", {{"/Applications/readme", kCreatedFile}}, {}, true},
        // Bundles appearing, going, moving.
        {"bundle removed",
         {{"/Applications/X.app", f::itemRemoved | f::itemIsDir}},
         kApplications,
         true},
        {"bundle renamed",
         {{"/Applications/X.app", f::itemRenamed | f::itemIsDir}},
         kApplications,
         true},
        {"bundle only modified",
         {{"/Applications/X.app", f::itemModified | f::itemIsDir}},
         kApplications,
         false},
        {"bundle kind unknown", {{"/Applications/X.app", f::itemCreated}}, kApplications, true},
        {"plain file named .app", {{"/Applications/X.app", kCreatedFile}}, kApplications, false},
        {"file flag with dir flag (coalesced)",
         {{"/Applications/X.app", kCreatedFile | f::itemIsDir}},
         kApplications,
         true},
        {"symlink named .app",
         {{"/Applications/X.app", f::itemCreated | f::itemIsSymlink}},
         kApplications,
         true},
        {"bundle in a subfolder",
         {{"/Applications/Utilities/New.app", kCreatedDir}},
         kApplications,
         true},
        {"folder directly in the watched folder",
         {{"/Applications/Games", kCreatedDir}},
         kApplications,
         true},
        {"hidden folder directly in the watched folder",
         {{"/Applications/.staging", kCreatedDir}},
         kApplications,
         false},
        {"folder one level deeper",
         {{"/Applications/Games/Old", kCreatedDir}},
         kApplications,
         false},
        {"plain file directly in the watched folder",
         {{"/Applications/notes.txt", kCreatedFile}},
         kApplications,
         false},
        // Hidden up to and including the first bundle.
        {"bundle in a hidden staging folder",
         {{"/Applications/.staging/X.app", kCreatedDir}},
         kApplications,
         false},
        {"hidden bundle", {{"/Applications/.X.app", kCreatedDir}}, kApplications, false},
        {"version file of a hidden bundle",
         {{"/Applications/.X.app/Contents/Info.plist", kModifiedFile}},
         kApplications,
         false},
        // Version files inside a bundle.
        {"info plist written",
         {{"/Applications/X.app/Contents/Info.plist", kModifiedFile}},
         kApplications,
         true},
        {"info plist written, capitals",
         {{"/APPLICATIONS/X.APP/CONTENTS/INFO.PLIST", kModifiedFile}},
         kApplications,
         true},
        {"info plist attributes only",
         {{"/Applications/X.app/Contents/Info.plist", f::itemInodeMetaMod | f::itemIsFile}},
         kApplications,
         false},
        {"info plist owner or finder info only",
         {{"/Applications/X.app/Contents/Info.plist", 0x2000 | 0x4000 | 0x8000 | f::itemIsFile}},
         kApplications,
         false},
        {"store receipt created",
         {{"/Applications/X.app/Contents/_MASReceipt/receipt", kCreatedFile}},
         kApplications,
         true},
        {"phone app metadata",
         {{"/Applications/X.app/Wrapper/iTunesMetadata.plist", kModifiedFile}},
         kApplications,
         true},
        {"wrapped app info plist",
         {{"/Applications/X.app/Wrapper/Inner.app/Info.plist", kModifiedFile}},
         kApplications,
         true},
        {"wrapper component not a bundle",
         {{"/Applications/X.app/Wrapper/Inner/Info.plist", kModifiedFile}},
         kApplications,
         false},
        {"install4j launcher config",
         {{"/Applications/X.app/Contents/Resources/i4jlauncher.config", kModifiedFile}},
         kApplications,
         true},
        {"install4j params in a bundle",
         {{"/Applications/X.app/Contents/Resources/app/.install4j/i4jparams.conf", kModifiedFile}},
         kApplications,
         true},
        {"main executable written",
         {{"/Applications/X.app/Contents/MacOS/X", kModifiedFile}},
         kApplications,
         false},
        {"nested info plist is not the bundle's",
         {{"/Applications/X.app/Contents/Frameworks/Info.plist", kModifiedFile}},
         kApplications,
         false},
        {"install4j params in a plain folder",
         {{"/Applications/Tool/.install4j/i4jparams.conf", kModifiedFile}},
         kApplications,
         true},
        {"install4j params attributes only",
         {{"/Applications/Tool/.install4j/i4jparams.conf", f::itemInodeMetaMod | f::itemIsFile}},
         kApplications,
         false},
        {"lone i4jparams.conf",
         {{"/Applications/i4jparams.conf", kModifiedFile}},
         kApplications,
         false},
        // Roots in both forms.
        {"event under the real path",
         {{"/private/Apps/X.app", kCreatedDir}},
         {"/Apps", "/private/Apps"},
         true},
        {"event under the given path, nothing to do",
         {{"/Apps/notes", kCreatedFile}},
         {"/Apps", "/private/Apps"},
         false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AppFolderChange::requiresRescan(row.events, row.roots), row.expected) << row.name;
    }
}

TEST(AppFolderChange, CataloguePathsJoinTheFixedVersionFiles) {
    const auto patterns = AppFolderChange::versionFilePatterns(
        {"Contents/Resources/Version.TXT", "/Contents//Frameworks/Core.framework/Info.plist"});
    ASSERT_EQ(patterns.size(), 8u);
    EXPECT_EQ(patterns.front(), (AppFolderChange::Pattern{"contents", "info.plist"}));
    EXPECT_EQ(patterns[6], (AppFolderChange::Pattern{"contents", "resources", "version.txt"}));
    EXPECT_EQ(patterns[7],
              (AppFolderChange::Pattern{"contents", "frameworks", "core.framework", "info.plist"}));

    const std::vector<AppFolderEvent> write = {
        {"/Applications/X.app/Contents/Resources/version.txt", kModifiedFile}};
    EXPECT_TRUE(AppFolderChange::requiresRescan(write, kApplications, patterns));
    EXPECT_FALSE(AppFolderChange::requiresRescan(write, kApplications,
                                                 AppFolderChange::versionFilePatterns({})));
}

TEST(AppFolderChange, TheSupportedAppCataloguesVersionFilesAskForARescan) {
    // Each of the catalogue's tables names a file below a bundle that a version is read from.
    const std::vector<FolderChangeRow> rows = {
        {"version file",
         {{"/Applications/Roon.app/Contents/Resources/VERSION", kModifiedFile}},
         kApplications,
         true},
        {"version file replaced",
         {{"/Applications/Roon.app/Contents/Resources/VERSION", f::itemRenamed | f::itemIsFile}},
         kApplications,
         true},
        {"assembly",
         {{"/Applications/Sonarr.app/Contents/MacOS/Sonarr.dll", kModifiedFile}},
         kApplications,
         true},
        {"executable read for a version",
         {{"/Applications/PageEdit.app/Contents/MacOS/PageEdit", kModifiedFile}},
         kApplications,
         true},
        {"a file beside the version file",
         {{"/Applications/Roon.app/Contents/Resources/VERSION.txt", kModifiedFile}},
         kApplications,
         false},
        {"only its metadata changed",
         {{"/Applications/Roon.app/Contents/Resources/VERSION",
           f::itemInodeMetaMod | f::itemIsFile}},
         kApplications,
         false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AppFolderChange::requiresRescan(row.events, row.roots), row.expected) << row.name;
    }
}

TEST(AppFolderChange, RootsHoldGivenAndRealFormsOnce) {
    testing::TempDir dir;
    std::filesystem::create_directories(dir / "real/Apps");
    std::filesystem::create_directory_symlink(dir / "real/Apps", dir / "link");
    const std::string real = std::filesystem::canonical(dir / "real/Apps").string();
    const std::string link = (dir / "link").string();
    const std::string dotted = (dir / "real/./Apps").string();
    const std::string missing = (dir / "missing").string();

    EXPECT_EQ(AppFolderChange::roots({link, real, dotted, missing, link}),
              (std::vector<std::string>{link, real, dotted, missing}));

    // An event reported under either form is inside the watched folder.
    const auto roots = AppFolderChange::roots({link});
    EXPECT_FALSE(AppFolderChange::requiresRescan({{real + "/notes", kCreatedFile}}, roots));
    EXPECT_FALSE(AppFolderChange::requiresRescan({{link + "/notes", kCreatedFile}}, roots));
    EXPECT_TRUE(AppFolderChange::requiresRescan({{real + "/X.app", kCreatedDir}}, roots));
}

}  // namespace
}  // namespace quellmark
