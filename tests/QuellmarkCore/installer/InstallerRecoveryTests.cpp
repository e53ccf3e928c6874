// Journals left on disk at each stage of a swap, settled at start-up and before the next install
// of the same application, and journals that name other places, which are removed without
// touching anything.
#include <gtest/gtest.h>

#include "QuellmarkCore/installer/InstallJournal.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "QuellmarkCore/support/Uuid.hpp"
#include "tests/QuellmarkCore/installer/SwapFixture.hpp"
#include "tests/support/TestPaths.hpp"

#include <nlohmann/json.hpp>

namespace quellmark {
namespace {

using namespace swap_testing;
namespace fs = std::filesystem;

enum class LeftAt { beforeFirstRename, afterFirstRename, afterSecondRename, afterLandedChecks };

/// The disk as a swap of the fixture's editor leaves it when the program stops at `stage`, with
/// its journal written.
InstallJournal leaveSwapAt(SwapFixture& fixture, LeftAt stage) {
    const fs::path staged =
        fixture.apps / (".quellmark-new-" + Uuid::random().string()) / "Editor.app";
    const fs::path aside =
        fixture.apps / (".quellmark-old-" + Uuid::random().string()) / "Editor.app";
    fs::create_directories(staged.parent_path());
    fs::copy(fixture.download, staged, fs::copy_options::recursive);
    const InstallJournal journal{fixture.installed.string(), aside.string(), staged.string(),
                                 kSwapEditorID, stage == LeftAt::afterLandedChecks};
    InstallJournal::write(journal, fixture.journal());
    if (stage != LeftAt::beforeFirstRename) {
        fs::create_directories(aside.parent_path());
        fs::rename(fixture.installed, aside);
    }
    if (stage == LeftAt::afterSecondRename || stage == LeftAt::afterLandedChecks) {
        fs::rename(staged, fixture.installed);
    }
    return journal;
}

TEST(InstallerRecovery, EachStageSettlesToACheckedCopy) {
    struct Row {
        LeftAt stage;
        std::string atStartUp;
        std::string beforeTheNextInstall;
    };
    const std::vector<Row> rows = {
        {LeftAt::beforeFirstRename, "old", "old"},
        {LeftAt::afterFirstRename, "old", "old"},
        // A landed copy that never passed its checks does not stay, whichever replay finds it.
        {LeftAt::afterSecondRename, "old", "old"},
        {LeftAt::afterLandedChecks, "new", "old"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.stage));
        {
            SwapFixture fixture;
            leaveSwapAt(fixture, row.stage);
            fixture.installer().recoverAllInterruptedTransactions();
            EXPECT_EQ(copyAt(fixture.installed), row.atStartUp);
            EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(fixture.journal()));
        }
        {
            SwapFixture fixture;
            const auto journal = leaveSwapAt(fixture, row.stage);
            fixture.installer().recoverPerApp(journal, fixture.journal(), fixture.app);
            EXPECT_EQ(copyAt(fixture.installed), row.beforeTheNextInstall);
            EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(fixture.journal()));
        }
    }
}

TEST(InstallerRecovery, AnInstallReplaysItsApplicationsJournalEvenWhenItIsRunning) {
    SwapFixture fixture;
    leaveSwapAt(fixture, LeftAt::afterSecondRename);
    fixture.running = [](int) { return true; };
    EXPECT_EQ(fixture.install(), (InstallResult{InstallResult::SkippedRunning{}}));
    EXPECT_EQ(copyAt(fixture.installed), "old");
    EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fixture.journal()));
}

TEST(InstallerRecovery, ARollbackThatFailedTwiceIsSettledAtTheNextStart) {
    SwapFixture fixture;
    fixture.failMove = [&fixture](const fs::path&, const fs::path& to) {
        return to == fixture.installed;
    };
    const auto failed = fixture.install();
    ASSERT_TRUE(std::holds_alternative<InstallResult::FailedAndRolledBack>(failed.value));
    ASSERT_TRUE(fs::exists(fixture.journal()));
    fixture.failMove = [](const fs::path&, const fs::path&) { return false; };
    fixture.installer().recoverAllInterruptedTransactions();
    EXPECT_EQ(copyAt(fixture.installed), "old");
    EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fixture.journal()));
}

// A put-back that fails at start-up keeps the journal and the set-aside copy; so does one before
// the next install (which then fails, saying so). The next start finishes it.
TEST(InstallerRecovery, APutBackThatFailsIsFinishedAtTheNextStart) {
    for (const bool atStartUp : {true, false}) {
        SCOPED_TRACE(atStartUp ? "at start-up" : "before the next install");
        SwapFixture fixture;
        const auto journal = leaveSwapAt(fixture, LeftAt::afterSecondRename);
        fixture.failMove = [&](const fs::path& from, const fs::path&) {
            return from == fs::path(journal.aside);
        };
        if (atStartUp) {
            fixture.installer().recoverAllInterruptedTransactions();
        } else {
            const auto result = fixture.install();
            const auto* failed = std::get_if<InstallResult::FailedAndRolledBack>(&result.value);
            ASSERT_NE(failed, nullptr);
            EXPECT_NE(failed->reason.find("could not put the earlier copy back"),
                      std::string::npos);
        }
        EXPECT_TRUE(fs::exists(fixture.journal()));
        EXPECT_EQ(copyAt(journal.aside), "old");
        // The copy that never passed its checks was moved out of the way, not deleted in place.
        EXPECT_FALSE(fs::exists(fixture.installed));

        fixture.failMove = [](const fs::path&, const fs::path&) { return false; };
        fixture.installer().recoverAllInterruptedTransactions();
        EXPECT_EQ(copyAt(fixture.installed), "old");
        EXPECT_EQ(transientLeftovers(fixture.apps), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(fixture.journal()));
    }
}

TEST(InstallerRecovery, JournalsNamingOtherPlacesAreRemovedWithoutMovingAnything) {
    // Each journal points at real items: a replay that trusted it would move or remove them.
    struct Row {
        std::string name;
        std::function<void(InstallJournal&, const fs::path& apps)> corrupt;
        std::string fileKey;  // empty: the key of the journal's own identifier
    };
    const std::vector<Row> rows = {
        {"a destination that is not an application",
         [](InstallJournal& j, const fs::path&) {
             j.destination = fs::path(j.destination).replace_extension("txt").string();
         },
         ""},
        {"a set-aside copy in an ordinary folder",
         [](InstallJournal& j, const fs::path& apps) {
             j.aside = (apps / "Keep" / "Editor.app").string();
         },
         ""},
        {"a staged copy elsewhere",
         [](InstallJournal& j, const fs::path& apps) {
             j.staged = (apps.parent_path() / ".quellmark-new-X" / "Editor.app").string();
         },
         ""},
        {"a set-aside copy climbing out",
         [](InstallJournal& j, const fs::path& apps) {
             j.aside = (apps / ".quellmark-old-X" / ".." / "Keep" / "Editor.app").string();
         },
         ""},
        {"a destination reached through another folder",
         [](InstallJournal& j, const fs::path& apps) {
             j.destination = (apps / "Keep" / ".." / "Editor.app").string();
         },
         ""},
        {"relative paths",
         [](InstallJournal& j, const fs::path&) {
             j.destination = "Editor.app";
             j.aside = ".quellmark-old-X/Editor.app";
             j.staged = ".quellmark-new-X/Editor.app";
         },
         ""},
        {"no identifier", [](InstallJournal& j, const fs::path&) { j.bundleID.clear(); },
         FilesystemKey::component(kSwapEditorID)},
        {"a file named for another application", [](InstallJournal&, const fs::path&) {},
         FilesystemKey::component("com.example.Other")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SwapFixture fixture;
        // The old copy set aside and the new one in place: a replay that acts moves something.
        InstallJournal journal = leaveSwapAt(fixture, LeftAt::afterSecondRename);
        const fs::path keep = buildEditor(fixture.apps / "Keep", "1.0", "kept");
        fs::remove(fixture.journal());
        row.corrupt(journal, fixture.apps);
        const fs::path file =
            fixture.backups / "Transactions" /
            ((row.fileKey.empty() ? FilesystemKey::component(journal.bundleID.empty()
                                                                  ? kSwapEditorID
                                                                  : journal.bundleID)
                                  : row.fileKey) +
             ".json");
        InstallJournal::write(journal, file);
        const auto transients = transientLeftovers(fixture.apps);

        fixture.installer().recoverAllInterruptedTransactions();
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(copyAt(fixture.installed), "new");
        EXPECT_EQ(copyAt(keep), "kept");
        EXPECT_EQ(transientLeftovers(fixture.apps), transients);

        if (row.fileKey.empty()) {
            // Before an install the same journal is dropped as well.
            InstallJournal::write(journal, file);
            fixture.installer().recoverPerApp(journal, file, fixture.app);
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(copyAt(fixture.installed), "new");
            EXPECT_EQ(copyAt(keep), "kept");
        }
    }
}

// A path holding a NUL reads up to the NUL in the kernel: such a journal is refused whole, and
// so is one whose destination is one of the installer's own hidden places (its own set-aside
// copy), which a replay would remove.
TEST(InstallerRecovery, JournalsWithANulOrADestinationThatIsItsOwnCopyAreRefused) {
    for (const char* name : {"journal-nul-documents.json", "journal-nul-minimal.json"}) {
        const auto text =
            readFileIfSmall(fs::path(QUELLMARK_TEST_FIXTURES) / "installer" / name, 4096);
        ASSERT_TRUE(text) << name;
        TempDir dir;
        writeFileAtomically(dir / "j.json", *text);
        const auto journal = InstallJournal::read(dir / "j.json");
        ASSERT_TRUE(journal) << name;
        ASSERT_NE(journal->aside.find('\0'), std::string::npos) << name;
        EXPECT_EQ(InstallJournal::validatedPaths(*journal), std::nullopt) << name;
    }

    SwapFixture fixture;
    // A real folder where the NUL cuts the paths short: a replay that trusted the journal would
    // remove it.
    const fs::path documents = fixture.dir / "Documents";
    const auto kept = fixture.dir.write("Documents/letter.txt", "kept");
    const std::string cut = documents.string() + std::string(1, '\0');
    const InstallJournal nul{cut + "/Foo.app", cut + "/.quellmark-old-1/Foo.app",
                             cut + "/.quellmark-new-1/Foo.app", kSwapEditorID, true};
    // A destination named like a set-aside copy, standing as its own set-aside copy.
    const fs::path self = fixture.apps / ".quellmark-old-2.app";
    const auto inside = fixture.dir.write("Applications/.quellmark-old-2.app/data", "kept");
    const InstallJournal own{self.string(), self.string(),
                             (fixture.apps / ".quellmark-new-2" / self.filename()).string(),
                             kSwapEditorID, true};
    for (const auto& journal : {nul, own}) {
        EXPECT_EQ(InstallJournal::validatedPaths(journal), std::nullopt) << journal.destination;
        InstallJournal::write(journal, fixture.journal());
        fixture.installer().recoverAllInterruptedTransactions();
        EXPECT_FALSE(fs::exists(fixture.journal()));
        EXPECT_TRUE(fs::exists(kept));
        EXPECT_TRUE(fs::exists(inside));
        EXPECT_EQ(copyAt(fixture.installed), "old");
    }
}

TEST(InstallerRecovery, ASetAsideCopyOfAnotherApplicationIsNeverMovedBack) {
    SwapFixture fixture;
    const auto journal = leaveSwapAt(fixture, LeftAt::afterFirstRename);
    const fs::path aside(journal.aside);
    fs::remove_all(aside);
    buildEditor(aside.parent_path(), "1.0", "stranger", "com.example.Stranger");
    fixture.installer().recoverAllInterruptedTransactions();
    EXPECT_FALSE(fs::exists(fixture.installed));
    EXPECT_EQ(copyAt(aside), "stranger");
    EXPECT_FALSE(fs::exists(fixture.journal()));
}

TEST(InstallerRecovery, TheJournalsFolderKeepsWhatIsNotAJournal) {
    SwapFixture fixture;
    fixture.installer().recoverAllInterruptedTransactions();  // no folder: nothing happens
    const fs::path folder = fixture.backups / "Transactions";
    const auto notes = fixture.dir.write("support/Backups.noindex/Transactions/notes.txt", "x");
    const auto garbage = fixture.dir.write("support/Backups.noindex/Transactions/x.json", "{}");
    const auto upper = fixture.dir.write("support/Backups.noindex/Transactions/y.JSON", "{}");
    fixture.installer().recoverAllInterruptedTransactions();
    EXPECT_TRUE(fs::exists(notes));
    EXPECT_TRUE(fs::exists(upper));
    EXPECT_FALSE(fs::exists(garbage));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST(InstallJournalFile, ReadsLenientlyOnlyInTheIdentifier) {
    TempDir dir;
    const auto file = dir / "j.json";
    const auto read = [&](const std::string& text) {
        writeFileAtomically(file, text);
        return InstallJournal::read(file);
    };
    EXPECT_EQ(read(R"({"destination":"/A/E.app","aside":"/A/a","staged":"/A/s","extra":1})"),
              (InstallJournal{"/A/E.app", "/A/a", "/A/s", "", false}));
    EXPECT_EQ(read(R"({"destination":"/A/E.app","aside":"/A/a"})"), std::nullopt);
    EXPECT_EQ(read(R"({"destination":"/A/E.app","aside":"/A/a","staged":7})"), std::nullopt);
    EXPECT_EQ(read("[1]"), std::nullopt);
    EXPECT_EQ(read("not json"), std::nullopt);

    const InstallJournal checked{"/A/E.app", "/A/.quellmark-old-1/E.app",
                                 "/A/.quellmark-new-1/E.app", "com.example.E", true};
    InstallJournal::write(checked, file);
    EXPECT_EQ(InstallJournal::read(file), checked);
    // An unchecked journal is the plain four-key object.
    InstallJournal::write({"/A/E.app", "/A/o", "/A/n", "com.example.E", false}, file);
    EXPECT_EQ(nlohmann::json::parse(dir.read("j.json")).size(), 4u);
}

}  // namespace
}  // namespace quellmark
