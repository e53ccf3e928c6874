// Folder kinds over a fake mount table, and where the program's own bundle may run from.
#include "QuellmarkCore/install/AppFolderKind.hpp"
#include "QuellmarkCore/install/InstallLocation.hpp"

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolderMountInfo =
    "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "30 22 8:17 / /media/usb rw,relatime - vfat /dev/sdb1 rw,uid=1000\n"
    "31 22 8:33 / /Volumes/Fast rw - apfs /dev/sdc1 rw\n"
    "32 22 0:60 / /mnt/share rw - cifs //server/share rw,noperm\n"
    "33 22 0:61 / /Users/ann/Remote rw - nfs4 server:/home rw\n"
    "34 22 0:62 / /System/Volumes/Data rw - ext4 /dev/sda2 rw\n";

TEST(AppFolderKind, KindsOverAFakeMountTable) {
    const auto volumes = mount_table::parseMountInfo(kFolderMountInfo);
    using K = AppFolderKind;
    using F = AppFolderFilesystem;
    struct Case {
        const char* folder;
        const char* home;
        K kind;
        F filesystem;
        bool ignoresOwnership;
        std::optional<bool> internal = std::nullopt;
        bool onExternalDrive = false;
    };
    const std::vector<Case> cases = {
        {"/Applications", "/Users/ann/", K::applicationsFolder, F::other, false},
        {"/Applications/Utilities", "/Users/ann/", K::applicationsFolder, F::other, false},
        {"/ApplicationsOld", "/Users/ann/", K::elsewhere, F::other, false},
        {"/Users/ann/Downloads/Tools", "/Users/ann/", K::desktopDocumentsOrDownloads, F::other,
         false},
        {"/Users/ann/Desktop", "/Users/ann", K::desktopDocumentsOrDownloads, F::other, false},
        {"/Users/ann/Library/CloudStorage/Box/Apps", "/Users/ann", K::cloudSyncedFolder, F::other,
         false},
        {"/Users/ann/Library/Mobile Documents", "/Users/ann", K::cloudSyncedFolder, F::other, false},
        {"/Users/ann/Applications", "/Users/ann/", K::homeApplicationsFolder, F::other, false},
        {"/Users/ann/Projects", "/Users/ann/", K::elsewhereInHome, F::other, false},
        {"/Users/Shared/Apps", "/Users/ann", K::elsewhere, F::other, false},
        {"/Users/bob/Applications", "/Users/ann", K::anotherPersonsHome, F::other, false},
        {"/Users", "/Users/ann", K::elsewhere, F::other, false},
        {"/Users/ann/Projects", "", K::anotherPersonsHome, F::other, false},
        {"/Users/ann/Downloads", "", K::anotherPersonsHome, F::other, false},
        {"/System/Volumes/Data/Applications", "/Users/ann", K::elsewhere, F::other, false},
        {"/media/usb/Apps", "/Users/ann", K::externalVolume, F::msdos, true, false, true},
        {"/media/usb/Apps", "/Users/ann", K::externalVolume, F::msdos, true, true, false},
        {"/media/usb", "/Users/ann", K::externalVolume, F::msdos, true, std::nullopt, false},
        {"/Volumes/Fast/Applications", "/Users/ann", K::externalVolume, F::apfs, false},
        {"/mnt/share/Apps", "/Users/ann", K::networkVolume, F::smbfs, true},
        // A network share inside the home folder is still a network volume.
        {"/Users/ann/Remote/Applications", "/Users/ann", K::networkVolume, F::nfs, false},
    };
    for (const auto& c : cases) {
        auto volume = mount_table::holding(c.folder, volumes);
        ASSERT_TRUE(volume.has_value()) << c.folder;
        volume->isInternal = c.internal;
        const auto facts = app_folder_kind::factsOn(volume, c.home);
        const auto reading = app_folder_kind::reading(c.folder, facts);
        EXPECT_EQ(reading, (AppFolderReading{c.kind, c.filesystem, c.ignoresOwnership,
                                             c.onExternalDrive}))
            << c.folder << " " << reading.words();
    }
}

TEST(AppFolderKind, FactsRulesAndWords) {
    // A folder the file system cannot describe reads as the startup disk, local, no type.
    const auto unknown = app_folder_kind::facts("/no/such/folder/anywhere",
                                                {.mountTable = {}, .home = [] { return fs::path("/Users/ann"); }});
    EXPECT_EQ(unknown.volumeMountPoint, "/");
    EXPECT_FALSE(unknown.volumeIsNetwork);
    EXPECT_EQ(app_folder_kind::reading("/no/such", unknown).filesystem, AppFolderFilesystem::other);
    EXPECT_TRUE(app_folder_kind::reading("/no/such", unknown).isOnTheStartupDisk());

    // An iCloud item on the startup disk is synced wherever it lies; on another volume it is not.
    AppFolderFacts cloud{"/Users/ann", "/", false, false, true, "apfs", std::nullopt};
    EXPECT_EQ(app_folder_kind::kind("/opt/Apps", cloud), AppFolderKind::cloudSyncedFolder);
    cloud.volumeMountPoint = "/Volumes/Fast/";
    EXPECT_EQ(app_folder_kind::kind("/Volumes/Fast/Apps", cloud), AppFolderKind::externalVolume);

    EXPECT_EQ(app_folder_filesystem::named("APFS"), AppFolderFilesystem::apfs);
    EXPECT_EQ(app_folder_filesystem::named(""), AppFolderFilesystem::other);
    EXPECT_EQ(app_folder_filesystem::named("other-filesystem"), AppFolderFilesystem::other);
    EXPECT_EQ(app_folder_filesystem::named("ext4"), AppFolderFilesystem::other);

    const AppFolderReading external{AppFolderKind::externalVolume, AppFolderFilesystem::exfat, true,
                                    true};
    EXPECT_EQ(external.words(), "app folder: external-volume on exfat, ownership-ignored");
    EXPECT_FALSE(external.isOnTheStartupDisk());
    EXPECT_EQ((AppFolderReading{AppFolderKind::elsewhere, AppFolderFilesystem::other, false, false})
                  .words(),
              "app folder: elsewhere on other-filesystem");
    EXPECT_EQ(app_folder_kind::fromRawValue("network-volume"), AppFolderKind::networkVolume);
}

TEST(InstallLocationVerdict, DecidesWhereTheProgramMayRunFrom) {
    using V = InstallLocationVerdict;
    using M = V::MoveReason;
    struct Case {
        V::Facts facts;
        V expected;
    };
    const std::string home = "/Users/ann";
    const std::vector<Case> cases = {
        {{"/private/var/folders/x/AppTranslocation/AB/d/Quellmark.app", home, false, true, true, true},
         V{V::OfferMove{M::translocated}}},
        {{"/Volumes/Quellmark/Quellmark.app", home, false, true, false, false},
         V{V::OfferMove{M::readOnlyVolume}}},
        {{"/Users/ann/Library/Mobile Documents/x/Quellmark.app", home, false, false, true, true},
         V{V::OfferMove{M::syncedFolder}}},
        {{"/Users/ann/Other/Quellmark.app", home, true, false, true, true},
         V{V::OfferMove{M::syncedFolder}}},
        {{"/Users/ann/Downloads/Quellmark.app", home, false, false, true, true},
         V{V::OfferMove{M::downloads}}},
        {{"/Applications/Quellmark.app", home, false, false, true, true}, V{V::Fine{}}},
        {{"/Applications/Quellmark.app", home, false, false, true, false},
         V{V::NeedsAdministrator{}}},
        {{"/System/Volumes/Data/Applications/Quellmark.app", home, false, false, false, true},
         V{V::NeedsAdministrator{}}},
        {{"/Users/ann/Applications/Quellmark.app", home, false, false, false, false}, V{V::Fine{}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(V::decide(c.facts), c.expected) << c.facts.path;
    }

    const auto exists = [](const std::string& path) {
        return path == "/Users/ann/Downloads/Quellmark.app";
    };
    const std::string running = "/private/var/folders/x/AppTranslocation/AB/d/Quellmark.app";
    EXPECT_EQ(V::translocatedCopyInDownloads(running, home, exists),
              std::optional<std::string>("/Users/ann/Downloads/Quellmark.app"));
    EXPECT_EQ(V::translocatedCopyInDownloads("/Applications/Quellmark.app", home, exists),
              std::nullopt);
    EXPECT_EQ(V::translocatedCopyInDownloads("/x/AppTranslocation/AB/d/.app", home, exists),
              std::nullopt);
    EXPECT_EQ(V::translocatedCopyInDownloads("/x/AppTranslocation/AB/d/Quellmark", home, exists),
              std::nullopt);
}

TEST(MovedCopyQuarantine, ClearsOnlyTheProgramsOwnCopy) {
    testing::TempDir dir;
    const fs::path own = testing::BundleBuilder("Quellmark")
                             .set("CFBundleIdentifier", std::string(kBundleIdentifier))
                             .file("Contents/Resources/a.txt", "a")
                             .build(dir.path());
    const fs::path other = testing::BundleBuilder("Other")
                               .set("CFBundleIdentifier", "com.example.Other")
                               .build(dir.path());
    const fs::path inner = own / "Contents/Resources/a.txt";
    if (!xattr::set(own, MovedCopyQuarantine::attribute, "0081;1;Safari;") ||
        !xattr::set(inner, MovedCopyQuarantine::attribute, "0081;1;Safari;") ||
        !xattr::set(other, MovedCopyQuarantine::attribute, "0081;1;Safari;")) {
        GTEST_SKIP() << "this file system refuses extended attributes";
    }
    EXPECT_FALSE(MovedCopyQuarantine::clear(other));
    EXPECT_TRUE(xattr::get(other, MovedCopyQuarantine::attribute).has_value());

    fs::create_directory_symlink(own, dir / "Link.app");
    EXPECT_FALSE(MovedCopyQuarantine::clear(dir / "Link.app"));
    EXPECT_TRUE(xattr::get(own, MovedCopyQuarantine::attribute).has_value());

    EXPECT_TRUE(MovedCopyQuarantine::clear(own));
    EXPECT_FALSE(xattr::get(own, MovedCopyQuarantine::attribute).has_value());
    EXPECT_FALSE(xattr::get(inner, MovedCopyQuarantine::attribute).has_value());
}

}  // namespace
}  // namespace quellmark
