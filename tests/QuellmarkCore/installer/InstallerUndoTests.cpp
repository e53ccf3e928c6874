// Undo from a backup over real bundles, real backups (clones and a zip the installer wrote) and
// real renames; a test fails one move through the installer's file operations.
#include "tests/QuellmarkCore/installer/SwapFixture.hpp"

#include "QuellmarkCore/install/BackupFolder.hpp"
#include "QuellmarkCore/install/FinderTags.hpp"
#include "QuellmarkCore/install/SupportFolderUsage.hpp"
#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

#include <chrono>

namespace quellmark::swap_testing {
namespace {

using Clock = std::chrono::system_clock;

/// A finished clone backup of the editor, holding copy `which`, dated `age` before now.
fs::path placeUndoClone(const fs::path& root, const std::string& identifier, const std::string& which,
                        std::chrono::seconds age, const std::string& bundleID = kSwapEditorID) {
    const fs::path folder = backup_folder::applicationDirectory(root, identifier);
    const fs::path built = buildEditor(folder / ("build-" + which), "0.9", which, bundleID);
    const fs::path backup =
        folder / ("backup-" + std::to_string(100 + age.count()) + "-" + Uuid::random().string() + ".app");
    fs::rename(built, backup);
    fs::remove(folder / ("build-" + which));
    fs::last_write_time(backup, std::chrono::file_clock::from_sys(Clock::now() - age));
    return backup;
}

std::vector<std::string> undoTempLeftovers(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        found.push_back(it->path().filename().string());
    }
    return found;
}

TEST(InstallerUndo, TheNewestBackupAcrossRootsWinsAndEachUndoConsumesOne) {
    SwapFixture f;
    const fs::path chosen = f.dir / "chosen";
    fs::create_directories(chosen);
    f.chosenBackupFolder = chosen.string();
    const fs::path chosenRoot = chosen / backup_folder::ownedDirectoryName;

    const fs::path oldest = placeUndoClone(f.backups, kSwapEditorID, "oldest", std::chrono::hours(30));
    const fs::path newest = placeUndoClone(chosenRoot, kSwapEditorID, "newest", std::chrono::hours(1));
    const fs::path middle = placeUndoClone(f.backups, kSwapEditorID, "middle", std::chrono::hours(5));
    // Newer than all, but unfinished or not a backup's name: never a candidate.
    fs::create_directories(newest.parent_path() / "backup-999-x.app.partial");
    fs::create_directories(newest.parent_path() / "notes.app");

    auto installer = f.installer();
    ASSERT_EQ(installer.latestBackup(f.app), newest);
    ASSERT_TRUE(installer.latestBackupDate(f.app).has_value());

    ASSERT_TRUE(installer.undo(f.app));
    EXPECT_EQ(copyAt(f.installed), "newest");
    EXPECT_FALSE(fs::exists(newest));
    EXPECT_FALSE(fs::exists(f.journal()));
    EXPECT_TRUE(transientLeftovers(f.apps).empty());

    ASSERT_TRUE(installer.undo(f.app));
    EXPECT_EQ(copyAt(f.installed), "middle");
    EXPECT_FALSE(fs::exists(middle));
    EXPECT_TRUE(fs::exists(oldest));
    EXPECT_TRUE(installer.hasBackup(f.app));
}

TEST(InstallerUndo, PutsBackTheZipAnInstallMadeThroughTheScreenedExtractor) {
    SwapFixture f;
    ASSERT_TRUE(std::holds_alternative<R::Installed>(f.install().value));
    ASSERT_EQ(copyAt(f.installed), "new");
    const auto backups = backupsBelow(f.backups);
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_EQ(backups.front().extension(), ".zip");

    // The copy that is undone carries a Finder tag; the restored copy must carry it too.
    const std::string tags = "bplist-tags";
    const bool tagged = xattr::set(f.installed, FinderTags::kAttribute, tags);

    std::optional<InstallJournal> journalAtDisposal;
    f.onRemoveReplaced = [&](const fs::path&) { journalAtDisposal = InstallJournal::read(f.journal()); };
    auto installer = f.installer();
    ASSERT_TRUE(installer.undo(f.app));
    EXPECT_EQ(copyAt(f.installed), "old");
    EXPECT_TRUE(backupsBelow(f.backups).empty());
    EXPECT_FALSE(installer.hasBackup(f.app));
    EXPECT_TRUE(undoTempLeftovers(f.temporary).empty());
    EXPECT_TRUE(transientLeftovers(f.apps).empty());
    // Once the restored copy passed its check, a start-up replay would keep it.
    ASSERT_TRUE(journalAtDisposal.has_value());
    EXPECT_TRUE(journalAtDisposal->landedChecksPassed);
    if (tagged) {
        EXPECT_EQ(xattr::get(f.installed, FinderTags::kAttribute), std::optional<std::string>(tags));
    }
}

TEST(InstallerUndo, AStoredBackupIsListedMeasuredAgedAndPutBack) {
    SwapFixture f;
    // Deflate would shrink this to a few hundred bytes; stored, it is in the archive whole.
    const std::string resource(400'000, 'r');
    writeFileAtomically(f.installed / "Contents/Resources/large", resource);
    ASSERT_TRUE(std::holds_alternative<R::Installed>(f.install().value));
    const auto backups = backupsBelow(f.backups);
    ASSERT_EQ(backups.size(), 1u);
    ASSERT_EQ(backups.front().extension(), ".zip");
    const auto archived = static_cast<std::int64_t>(fs::file_size(backups.front()));
    EXPECT_GT(archived, 400'000);

    // The store lists it with what it takes, the budget and the support folder count it, and
    // the retention rules age it like any copy.
    const auto config = f.config();
    const BackupStore store(config);
    const auto copies = store.storedCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front().url, backups.front());
    EXPECT_GE(copies.front().bytes, archived);
    EXPECT_TRUE(copies.front().budgeted);
    EXPECT_EQ(store.backupsSize(), copies.front().bytes);
    EXPECT_GE(SupportFolderUsage::measure(f.support).backups, copies.front().bytes);
    ASSERT_TRUE(copies.front().modified.has_value());
    EXPECT_EQ(backup_retention::reclaimable(copies, 1, std::nullopt,
                                            *copies.front().modified + std::chrono::hours(12)),
              std::vector<fs::path>{});
    EXPECT_EQ(backup_retention::reclaimable(copies, 1, std::nullopt,
                                            *copies.front().modified + std::chrono::hours(25)),
              std::vector<fs::path>{backups.front()});

    auto installer = f.installer();
    ASSERT_TRUE(installer.undo(f.app));
    EXPECT_EQ(copyAt(f.installed), "old");
    EXPECT_EQ(readFileIfSmall(f.installed / "Contents/Resources/large", 1 << 20),
              std::optional<std::string>(resource));
    EXPECT_TRUE(backupsBelow(f.backups).empty());
}

TEST(InstallerUndo, AFailureAfterTheFirstRenamePutsTheAppBackAndKeepsTheBackup) {
    SwapFixture f;
    const fs::path backup = placeUndoClone(f.backups, kSwapEditorID, "backup", std::chrono::hours(2));
    f.failMove = [](const fs::path& from, const fs::path&) {
        return from.parent_path().filename().string().starts_with(".quellmark-restore-");
    };
    auto installer = f.installer();
    EXPECT_FALSE(installer.undo(f.app));
    EXPECT_EQ(copyAt(f.installed), "old");
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(f.journal()));
    EXPECT_TRUE(transientLeftovers(f.apps).empty());
}

// Neither the backup's landing nor either put-back works: the installed copy is only in its
// set-aside place, so the journal stays, and the next start puts it back.
TEST(InstallerUndo, APutBackThatFailsTwiceLeavesTheJournalForTheNextStart) {
    SwapFixture f;
    const fs::path backup =
        placeUndoClone(f.backups, kSwapEditorID, "backup", std::chrono::hours(2));
    int intoPlace = 0;
    f.failMove = [&](const fs::path&, const fs::path& to) {
        intoPlace += to == f.installed;
        return to == f.installed;
    };
    EXPECT_FALSE(f.installer().undo(f.app));
    EXPECT_EQ(intoPlace, 3);  // the backup's landing, then two put-backs
    EXPECT_FALSE(fs::exists(f.installed));
    const auto journal = InstallJournal::read(f.journal());
    ASSERT_TRUE(journal.has_value());
    EXPECT_EQ(copyAt(journal->aside), "old");
    EXPECT_TRUE(fs::exists(backup));

    f.failMove = [](const fs::path&, const fs::path&) { return false; };
    f.installer().recoverAllInterruptedTransactions();
    EXPECT_EQ(copyAt(f.installed), "old");
    EXPECT_TRUE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(f.journal()));
    EXPECT_TRUE(transientLeftovers(f.apps).empty());
}

TEST(InstallerUndo, RefusesBeforeTouchingTheInstalledCopy) {
    struct Case {
        const char* name;
        std::function<void(SwapFixture&)> arrange;
        bool withBackup = true;
    };
    const std::vector<Case> cases = {
        {"running", [](SwapFixture& f) { f.running = [](int) { return true; }; }},
        {"only an unfinished backup",
         [](SwapFixture& f) {
             fs::create_directories(backup_folder::applicationDirectory(f.backups, kSwapEditorID) /
                                    "backup-100-abc.app.partial");
         },
         false},
        {"another application's bundle",
         [](SwapFixture& f) {
             placeUndoClone(f.backups, kSwapEditorID, "other", std::chrono::hours(1),
                            "com.example.Other");
         }},
        {"restored copy may not run", [](SwapFixture& f) { f.restoredPayloadPasses = false; }},
        {"trust refused",
         [](SwapFixture& f) {
             f.landedVerdict = [] { return TrustDecision{TrustDecision::Downgrade{}}; };
         }},
    };
    for (const auto& c : cases) {
        SwapFixture f;
        if (c.withBackup) {
            placeUndoClone(f.backups, kSwapEditorID, "backup", std::chrono::hours(3));
        }
        c.arrange(f);
        EXPECT_EQ(f.installer().hasBackup(f.app), c.withBackup) << c.name;
        const auto before = backupsBelow(f.backups);
        auto installer = f.installer();
        EXPECT_FALSE(installer.undo(f.app)) << c.name;
        EXPECT_EQ(copyAt(f.installed), "old") << c.name;
        EXPECT_EQ(backupsBelow(f.backups).size(), before.size()) << c.name;
        EXPECT_TRUE(transientLeftovers(f.apps).empty()) << c.name;
        EXPECT_TRUE(undoTempLeftovers(f.temporary).empty()) << c.name;
        EXPECT_FALSE(fs::exists(f.journal())) << c.name;
    }
}

TEST(InstallerUndo, ABackupInAFolderNamedByTheRawIdentifierIsFound) {
    SwapFixture f;
    f.app.id = "com.example.Editor";
    const fs::path folder = f.backups / f.app.id;
    fs::create_directories(folder);
    const fs::path built = buildEditor(folder / "build", "0.9", "raw");
    const fs::path backup = folder / "backup-100-raw.app";
    fs::rename(built, backup);
    auto installer = f.installer();
    if (backup_folder::applicationDirectory(f.backups, f.app.id) == folder) {
        GTEST_SKIP() << "the identifier's key is the identifier itself here";
    }
    EXPECT_EQ(installer.latestBackup(f.app), backup);
}

// An identifier that is not one plain name never names a folder of its own: a backup-shaped
// copy that "../x" or "a/b" would reach from the backups folder is neither offered nor removed.
TEST(InstallerUndo, AnIdentifierThatIsNotOnePlainNameReachesNoFolderOfItsOwn) {
    for (const std::string identifier : {"../x", "a/b", "/abs", "..", ".", ""}) {
        SCOPED_TRACE(identifier);
        SwapFixture f;
        f.app.id = identifier;
        f.app.bundleID = identifier;
        fs::remove_all(f.installed);
        f.installed = buildEditor(f.apps, "1.0", "old", identifier);
        // Where the raw identifier would lead from the backups folder (never outside the test's
        // own folder: "/abs" and the empty identifier are looked at only).
        const fs::path reached = (f.backups / identifier).lexically_normal();
        std::optional<fs::path> planted;
        if (identifier == "../x" || identifier == "a/b") {
            fs::create_directories(reached);
            const fs::path built = buildEditor(reached / "build", "0.9", "planted", identifier);
            planted = reached / "backup-100-planted.app";
            fs::rename(built, *planted);
        }
        auto installer = f.installer();
        EXPECT_EQ(installer.latestBackup(f.app), std::nullopt);
        EXPECT_FALSE(installer.undo(f.app));
        EXPECT_EQ(copyAt(f.installed), "old");
        if (planted) {
            EXPECT_EQ(copyAt(*planted), "planted");
        }
    }
}

TEST(InstallerUndo, ConsumeBackupRemovesOnlyBackupsInsideARoot) {
    SwapFixture f;
    const fs::path backup = placeUndoClone(f.backups, kSwapEditorID, "kept", std::chrono::hours(1));
    const fs::path link = f.dir / "link-to-backups";
    fs::create_directory_symlink(f.backups, link);
    fs::create_directories(f.journal().parent_path());
    writeFileAtomically(f.journal(), "{}");
    const fs::path outside = f.dir / "elsewhere" / "backup-100-abc.app";
    fs::create_directories(outside);

    auto installer = f.installer();
    installer.consumeBackup(link / f.journal().parent_path().filename() / f.journal().filename());
    installer.consumeBackup(outside);
    EXPECT_TRUE(fs::exists(f.journal()));
    EXPECT_TRUE(fs::exists(outside));

    installer.consumeBackup(link / backup.parent_path().filename() / backup.filename());
    EXPECT_FALSE(fs::exists(backup));
}

}  // namespace
}  // namespace quellmark::swap_testing
