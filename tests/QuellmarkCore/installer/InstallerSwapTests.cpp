// The direct installer's transaction on real bundles in a temporary folder: which copy ends up in
// place, what is left beside it, what happens to the backup and the journal, for every way the
// transaction can end. Copies run the real copy and archive tools.
#include <gtest/gtest.h>

#include "QuellmarkCore/install/BackupArchive.hpp"
#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/install/CloneSupport.hpp"
#include "QuellmarkCore/install/FinderTags.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/install/TrustSentences.hpp"
#include "tests/QuellmarkCore/installer/SwapFixture.hpp"

namespace quellmark {
namespace {

using namespace swap_testing;
using testing::TempDir;
namespace fs = std::filesystem;
using R = InstallResult;

TrustDecision swapIdentityChange() {
    return TrustDecision{TrustDecision::IdentityChanged{"AAAAA11111", "BBBBB22222"}};
}

bool swapIntoDestination(const fs::path& to, const SwapFixture& fixture) {
    return to == fixture.installed;
}

TEST(InstallerSwap, EveryEndingLeavesTheDiskAsItSays) {
    const std::string trustFailure = trust_sentences::replacementTrustFailure();
    struct Row {
        std::string name;
        std::function<void(SwapFixture&)> arrange;
        std::function<R(const SwapFixture&)> result;
        std::string copyInPlace;
        bool backupKept;
        bool journalKept = false;
    };
    const std::vector<Row> rows = {
        {"a newer copy lands", [](SwapFixture&) {},
         [](auto&) { return R{R::Installed{"2.0"}}; }, "new", true},
        {"the same version lands without a version change",
         [](SwapFixture& f) {
             fs::remove_all(f.download);
             f.download = buildEditor(f.dir / "download", "1.0", "new");
         },
         [](auto&) { return R{R::InstalledWithoutVersionChange{"1.0"}}; }, "new", true},
        {"a copy without backups lands",
         [](SwapFixture& f) { f.keepBackups = false; },
         [](auto&) { return R{R::Installed{"2.0"}}; }, "new", false},
        {"a running application is left alone",
         [](SwapFixture& f) { f.running = [](int) { return true; }; },
         [](auto&) { return R{R::SkippedRunning{}}; }, "old", false},
        {"an application opened during the checks is left alone",
         [](SwapFixture& f) { f.running = [](int call) { return call > 1; }; },
         [](auto&) { return R{R::SkippedRunning{}}; }, "old", false},
        {"another application is refused",
         [](SwapFixture& f) {
             fs::remove_all(f.download);
             f.download = buildEditor(f.dir / "download", "2.0", "new", "com.example.Other");
         },
         [](auto&) {
             return R{R::FailedAndRolledBack{
                 Payload::mismatchReason("com.example.Other", kSwapEditorID), true}};
         },
         "old", false},
        {"an older copy is refused",
         [](SwapFixture& f) {
             fs::remove_all(f.download);
             f.download = buildEditor(f.dir / "download", "0.9", "new");
         },
         [](auto&) {
             return R{R::FailedAndRolledBack{PayloadVersionPolicy::olderVersion("0.9", "1.0"), true}};
         },
         "old", false},
        {"a vendor installer is handed back",
         [](SwapFixture& f) { f.download = f.dir.write("download/Editor Setup.PKG", "xar!"); },
         [](const SwapFixture& f) { return R{R::RequiresVendorInstaller{f.download}}; }, "old",
         false},
        {"a staged copy the trust check refuses",
         [](SwapFixture& f) {
             f.stagedVerdict = [] { return TrustDecision{TrustDecision::Downgrade{}}; };
         },
         [&](auto&) { return R{R::FailedAndRolledBack{"swap failed: " + trustFailure, true}}; },
         "old", false},
        {"a staged copy signed by someone else",
         [](SwapFixture& f) { f.stagedVerdict = swapIdentityChange; },
         [](auto&) {
             return R{R::BlockedByIdentityChange{"AAAAA11111", "BBBBB22222"}};
         },
         "old", false},
        {"a landed copy that fails its signature check is rolled back",
         [](SwapFixture& f) {
             f.landedVerdict = [] { return TrustDecision{TrustDecision::GatekeeperRefused{}}; };
         },
         [](auto&) {
             return R{R::FailedAndRolledBack{
                 "swap failed: installed payload failed its final signature check", true}};
         },
         "old", false},
        {"a landed copy signed by someone else is rolled back",
         [](SwapFixture& f) { f.landedVerdict = swapIdentityChange; },
         [](auto&) {
             return R{R::BlockedByIdentityChange{"AAAAA11111", "BBBBB22222"}};
         },
         "old", false},
        {"a stop while the landed copy is checked rolls back",
         [](SwapFixture& f) {
             f.landedVerdict = [&f] {
                 EXPECT_TRUE(f.stop.request());
                 return TrustDecision{TrustDecision::Allowed{}};
             };
         },
         [](auto&) { return R{R::Stopped{}}; }, "old", false},
        {"a stop during the renames is refused",
         [](SwapFixture& f) {
             f.failMove = [&f](const fs::path& from, const fs::path&) {
                 if (from == f.installed) {
                     EXPECT_FALSE(f.stop.request());
                 }
                 return false;
             };
         },
         [](auto&) { return R{R::Installed{"2.0"}}; }, "new", true},
        {"a stop while the staged copy is checked ends before the swap",
         [](SwapFixture& f) {
             f.stagedVerdict = [&f] {
                 EXPECT_TRUE(f.stop.request());
                 return TrustDecision{TrustDecision::Allowed{}};
             };
         },
         [](auto&) { return R{R::Stopped{}}; }, "old", false},
        {"a failed second rename is rolled back",
         [](SwapFixture& f) {
             f.failMove = [&f](const fs::path& from, const fs::path& to) {
                 return swapIntoDestination(to, f) &&
                        from.parent_path().filename().string().starts_with(".quellmark-new-");
             };
         },
         [](auto&) {
             return R{R::FailedAndRolledBack{"swap failed: Editor.app: Input/output error", true}};
         },
         "old", false},
        {"a rollback that fails twice keeps the journal and the backup",
         [](SwapFixture& f) {
             f.failMove = [&f](const fs::path&, const fs::path& to) {
                 return swapIntoDestination(to, f);
             };
         },
         [](const SwapFixture& f) {
             return R{R::FailedAndRolledBack{"swap and rollback failed, and the backup is at " +
                                                 backupsBelow(f.backups).at(0).string(),
                                             false}};
         },
         "nothing", true, true},
        {"a rollback that fails twice names the replaced copy that was to become the backup",
         [](SwapFixture& f) {
             f.sameVolume = Installer::onOneVolume;
             f.failMove = [&f](const fs::path&, const fs::path& to) {
                 return swapIntoDestination(to, f);
             };
         },
         [](const SwapFixture& f) {
             fs::path aside;
             for (const auto& name : transientLeftovers(f.apps)) {
                 if (name.starts_with(".quellmark-old-")) {
                     aside = f.apps / name / "Editor.app";
                 }
             }
             EXPECT_EQ(copyAt(aside), "old");
             return R{R::FailedAndRolledBack{
                 "swap and rollback failed, and the backup is at " + aside.string(), false}};
         },
         "nothing", false, true},
        {"a rollback that fails twice without backups says so",
         [](SwapFixture& f) {
             f.keepBackups = false;
             f.failMove = [&f](const fs::path&, const fs::path& to) {
                 return swapIntoDestination(to, f);
             };
         },
         [](auto&) {
             return R{R::FailedAndRolledBack{
                 "swap and rollback failed, and no backup was kept to restore from", false}};
         },
         "nothing", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SwapFixture fixture;
        row.arrange(fixture);
        const R result = fixture.install();
        EXPECT_EQ(result, row.result(fixture));
        EXPECT_EQ(copyAt(fixture.installed), row.copyInPlace);
        EXPECT_EQ(backupsBelow(fixture.backups).size(), row.backupKept ? 1u : 0u);
        EXPECT_EQ(fs::exists(fixture.journal()), row.journalKept);
        if (row.journalKept) {
            // The set-aside copy waits beside the application for the recovery.
            EXPECT_FALSE(transientLeftovers(fixture.apps).empty());
        } else {
            EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
        }
        EXPECT_TRUE(fs::exists(fixture.download));
    }
}

TEST(InstallerSwap, ABackupIsAnArchiveOfTheBundleWhenClonesAreRefused) {
    SwapFixture fixture;
    ASSERT_EQ(fixture.install(), (R{R::Installed{"2.0"}}));
    const auto kept = backupsBelow(fixture.backups);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].extension(), ".zip");
    EXPECT_EQ(kept[0].parent_path().parent_path(), fixture.backups);
    // The archive holds the bundle folder itself.
    const auto listing = InstallerConfig::defaultRunChild(
        CommandRequest(std::string(Installer::archiveTool), {"-t", "-f", kept[0].string()}, {},
                       65'536, 60),
        {});
    EXPECT_NE(listing.stdout.find("Editor.app/Contents/Resources/copy"), std::string::npos);
}

TEST(InstallerSwap, ABackupNeedsTheArchivesSizeAndHalfAGigabyteFree) {
    // What the stored archive takes, which for small files is far below their blocks.
    const std::int64_t size = backup_archive::storedBytes(SwapFixture().installed);
    ASSERT_LT(size, BackupStore::directorySize(SwapFixture().installed));
    // Both fixtures hold the same bundle, so its size is the same.
    for (const auto& [free, expected] : std::vector<std::pair<std::int64_t, R>>{
             {size + Installer::backupHeadroomBytes,
              R{R::FailedAndRolledBack{"backup failed: not enough disk space for a safe backup",
                                       true}}},
             {size + Installer::backupHeadroomBytes + 1, R{R::Installed{"2.0"}}}}) {
        SwapFixture fixture;
        fixture.freeBytes = free;
        EXPECT_EQ(fixture.install(), expected) << free;
        EXPECT_EQ(backupsBelow(fixture.backups).empty(),
                  std::holds_alternative<R::FailedAndRolledBack>(expected.value));
        EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
    }
}

// Backups on the applications' volume: the replaced copy is renamed into the backups, so no tool
// copies it and no free space is asked for it; undo puts it back like any backup.
TEST(InstallerSwap, TheReplacedCopyBecomesTheBackupOnTheSameVolume) {
    SwapFixture fixture;
    fixture.sameVolume = Installer::onOneVolume;
    fixture.freeBytes = 0;
    const fs::file_time_type before = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    fs::last_write_time(fixture.installed, before - std::chrono::hours(24 * 30));
    fixture.onRemoveReplaced = [](const fs::path& item) {
        ADD_FAILURE() << "the replaced copy was removed: " << item;
    };
    // No room for an archive: none is made.
    ASSERT_EQ(fixture.install(), (R{R::Installed{"2.0"}}));
    const auto kept = backupsBelow(fixture.backups);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].extension(), ".app");
    EXPECT_EQ(copyAt(kept[0]), "old");
    // Its age counts from this update, not from when the old copy was installed.
    EXPECT_GE(fs::last_write_time(kept[0]), before);
    EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fixture.journal()));

    fixture.onRemoveReplaced = [](const fs::path&) {};
    ASSERT_TRUE(fixture.installer().undo(fixture.app));
    EXPECT_EQ(copyAt(fixture.installed), "old");
    EXPECT_TRUE(backupsBelow(fixture.backups).empty());
}

// The rename into the backups fails after all (another volume behind one device number): the
// backup is made from the replaced copy as before the swap, and the copy then goes.
TEST(InstallerSwap, AReplacedCopyThatCannotBeRenamedIsArchivedInstead) {
    SwapFixture fixture;
    fixture.sameVolume = [](const fs::path&, const fs::path&) { return true; };
    fixture.failMove = [&fixture](const fs::path& from, const fs::path& to) {
        return from.parent_path().filename().string().starts_with(".quellmark-old-") &&
               to.string().starts_with(fixture.backups.string());
    };
    int removed = 0;
    fixture.onRemoveReplaced = [&removed](const fs::path&) { ++removed; };
    ASSERT_EQ(fixture.install(), (R{R::Installed{"2.0"}}));
    EXPECT_EQ(removed, 1);
    const auto kept = backupsBelow(fixture.backups);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].extension(), ".zip");
    EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});

    fixture.failMove = [](const fs::path&, const fs::path&) { return false; };
    ASSERT_TRUE(fixture.installer().undo(fixture.app));
    EXPECT_EQ(copyAt(fixture.installed), "old");
}

TEST(InstallerSwap, AVolumeThatCannotCloneIsTriedOnceAcrossInstallsAndStaging) {
    struct Reset {
        ~Reset() { CloneSupport::setProbeForTesting(nullptr); }
    } reset;
    // A volume the kernel gives no answer for: the clone tool's failure is what is learnt.
    CloneSupport::setProbeForTesting(
        [](const fs::path&, const fs::path&) { return CloneSupport::Answer::unknown; });
    SwapFixture fixture;
    ASSERT_EQ(fixture.install(), (R{R::Installed{"2.0"}}));
    // The backup and the staged copy lie on one volume with the download: one pair, one try.
    EXPECT_EQ(fixture.cloneAttempts, 1);
    const auto first = backupsBelow(fixture.backups);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].extension(), ".zip");

    // The next install of the same pair does not try again, and still keeps a backup.
    fixture.download = buildEditor(fixture.dir / "download3", "3.0", "newer");
    fixture.app.shortVersion = "2.0";
    fixture.app.buildVersion = "2.0";
    ASSERT_EQ(fixture.install(), (R{R::Installed{"3.0"}}));
    EXPECT_EQ(fixture.cloneAttempts, 1);
    EXPECT_EQ(copyAt(fixture.installed), "newer");
}

TEST(InstallerSwap, AnOlderCopyAskedForStillMeetsTheSystemAndProcessor) {
    {
        SwapFixture fixture;
        fs::remove_all(fixture.download);
        fixture.download = buildEditor(fixture.dir / "download", "0.9", "new");
        EXPECT_EQ(fixture.install(true), (R{R::InstalledWithoutVersionChange{"0.9"}}));
        EXPECT_EQ(copyAt(fixture.installed), "new");
    }
    {
        SwapFixture fixture;
        fs::remove_all(fixture.download);
        fixture.download = BundleBuilder("Editor")
                               .set("CFBundleIdentifier", kSwapEditorID)
                               .set("CFBundleShortVersionString", "0.9")
                               .set("LSMinimumSystemVersion", "15.0")
                               .file("Contents/Resources/copy", "new")
                               .build(fixture.dir / "download");
        EXPECT_EQ(fixture.install(true),
                  (R{R::FailedAndRolledBack{
                      *SystemRequirement::refusal("15.0", std::nullopt, "14.0.0"), true}}));
        EXPECT_EQ(copyAt(fixture.installed), "old");
        EXPECT_EQ(backupsBelow(fixture.backups).size(), 0u);
    }
}

TEST(InstallerSwap, AnAcceptedIdentifierChangeNeedsTheSameFileName) {
    {
        SwapFixture fixture;
        fs::remove_all(fixture.download);
        fixture.download = buildEditor(fixture.dir / "download", "2.0", "new", "com.example.Renamed");
        // The bundle reads as another application, so only a proof of the same developer holds.
        const R refused = fixture.install(false, "com.example.Renamed");
        EXPECT_EQ(refused, (R{R::FailedAndRolledBack{
                               "swap failed: the staged copy did not prove it comes from the "
                               "same developer",
                               true}}));
        EXPECT_EQ(copyAt(fixture.installed), "old");
    }
    {
        SwapFixture fixture;
        fs::remove_all(fixture.download);
        fixture.download = buildEditor(fixture.dir / "download", "2.0", "new",
                                       "com.example.Renamed", "Editor Pro");
        EXPECT_EQ(fixture.install(false, "com.example.Renamed"),
                  (R{R::FailedAndRolledBack{
                      Payload::mismatchReason("com.example.Renamed", kSwapEditorID), true}}));
    }
}

TEST(InstallerSwap, TheLandedCopyIsJudgedByItsCodeOnlyWhenTheStagedCodeHeldStill) {
    struct Row {
        std::string name;
        std::vector<std::string> identities;  // staged before, staged after, landed (if read)
        bool verifies;
        R result;
        int verdicts;
    };
    const std::vector<Row> rows = {
        {"the same code, valid", {"A", "A", "A"}, true, R{R::Installed{"2.0"}}, 1},
        {"the same code, no longer valid",
         {"A", "A", "A"},
         false,
         R{R::FailedAndRolledBack{"swap failed: installed payload failed its final signature check",
                                  true}},
         1},
        // Changed while it was judged: the full verdict decides, and it allows the copy.
        {"code that changed during its verdict", {"A", "B"}, false, R{R::Installed{"2.0"}}, 2},
        {"code that changed after landing", {"A", "A", "C"}, false, R{R::Installed{"2.0"}}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SwapFixture fixture;
        auto readings = std::make_shared<std::size_t>(0);
        fixture.landedCode = LandedCode{
            [identities = row.identities, readings](const fs::path&, ChildProcessWatch* watch)
                -> std::optional<std::vector<std::uint8_t>> {
                EXPECT_NE(watch, nullptr);
                const std::string& text = identities.at(std::min((*readings)++, identities.size() - 1));
                return std::vector<std::uint8_t>(text.begin(), text.end());
            },
            [verifies = row.verifies](const fs::path&, ChildProcessWatch* watch) {
                EXPECT_NE(watch, nullptr);
                return verifies;
            }};
        EXPECT_EQ(fixture.install(), row.result);
        EXPECT_EQ(fixture.verdicts, row.verdicts);
        EXPECT_EQ(*readings, row.identities.size());
    }
}

TEST(InstallerSwap, TheLandedCopyKeepsThePersonsTagsAndNotTheDownloadsMarks) {
    SwapFixture fixture;
    const FinderTags::Saved tags{std::string("bplist00 tags")};
    if (FinderTags::put(tags, fixture.installed).outcome != MetadataCarry::Outcome::carried) {
        GTEST_SKIP() << "this file system refuses user extended attributes";
    }
    // The download's own tags give way to the ones the person gave the installed copy.
    ASSERT_EQ(FinderTags::put(FinderTags::Saved{std::string("download's own")}, fixture.download)
                  .outcome,
              MetadataCarry::Outcome::carried);
    ASSERT_EQ(fixture.install(), (R{R::Installed{"2.0"}}));
    EXPECT_EQ(FinderTags::read(fixture.installed), tags);
}

TEST(InstallerSwap, AMoveNeverReplacesWhatIsThere) {
    TempDir dir;
    const auto from = dir.write("a/Editor.app/x", "new");
    const auto to = dir.write("b/Editor.app/x", "old");
    EXPECT_THROW(Installer::moveWithoutReplacing(from.parent_path(), to.parent_path()),
                 fs::filesystem_error);
    EXPECT_EQ(dir.read("b/Editor.app/x"), "old");
    EXPECT_EQ(dir.read("a/Editor.app/x"), "new");
    Installer::moveWithoutReplacing(from.parent_path(), dir / "c.app");
    EXPECT_EQ(dir.read("c.app/x"), "new");
}

}  // namespace
}  // namespace quellmark
