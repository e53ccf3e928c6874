#include "QuellmarkCore/privileged/RootScriptPrologue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/RootStep.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/RootSandbox.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::RootSandbox;
using testing::SandboxRun;

constexpr std::string_view kEditorID = "com.example.Editor";
const testing::FakeSignature kOldSignature{.identifier = "com.example.Editor",
                                           .cdHash = "1111111111111111111111111111111111111111"};
const testing::FakeSignature kNewSignature{.identifier = "com.example.Editor",
                                           .cdHash = "2222222222222222222222222222222222222222"};

std::string word(const fs::path& path) {
    return shellWord(path.string());
}

std::string readPrologueFixture(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writePrologueFixture(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RootPrologueTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    RootSandbox sandbox{dir / "mac"};
    fs::path apps = sandbox.rooted("/Applications");
    fs::path journals = root_script::journalFolder(sandbox.root());
    fs::path destination = apps / "Editor.app";
    fs::path stage = apps / ".quellmark-new-AbC123" / "Editor.app";
    fs::path old = apps / ".quellmark-old-AbC123" / "Editor.app";

    SandboxRun runWithPrologue(const std::string& body) const {
        return sandbox.run(root_script::prologue(sandbox.root()) + "\n" + body);
    }

    fs::path bundle(const fs::path& folder, const std::string& marker,
                    std::string_view id = kEditorID) const {
        return testing::BundleBuilder("Editor")
            .set("CFBundleIdentifier", std::string(id))
            .file("Contents/Resources/marker", marker)
            .build(folder);
    }

    // An installed copy, a staged copy in its holding folder and an empty rollback folder, as a
    // swap block leaves them just before it records its journal.
    void prepareSwap(bool signedOriginal = true) {
        bundle(apps, "installed");
        bundle(stage.parent_path(), "staged");
        fs::create_directories(old.parent_path());
        if (signedOriginal) {
            sandbox.mac().signedCode(destination, kOldSignature);
        } else {
            sandbox.mac().unsignedCode(destination);
        }
        sandbox.mac().signedCode(stage, kNewSignature).signedCode(old, kOldSignature);
    }

    std::string recordCall() const {
        return "qmj_record " + word(destination) + " " + word(stage) + " " + word(old) + " " +
               shellWord(kEditorID);
    }

    // Records a journal from a shell that is then killed outright, so its exit trap never runs.
    fs::path recordJournal() {
        const auto run = runWithPrologue("quellmark_journal=$(" + recordCall() +
                                         ") || exit $?\nprintf '%s' \"$quellmark_journal\"\n"
                                         "kill -KILL $$\n");
        EXPECT_EQ(run.status, 128 + SIGKILL) << run.err;
        return run.out;
    }

    // A string value of the journal, read from its XML text (the values are plain paths,
    // numbers and hashes, so no entity appears).
    std::string journalValue(const fs::path& journal, const std::string& key) const {
        const std::string xml = readPrologueFixture(journal);
        const auto keyAt = xml.find("<key>" + key + "</key>");
        if (keyAt == std::string::npos) {
            return {};
        }
        const auto open = xml.find("<string>", keyAt);
        const auto close = xml.find("</string>", open);
        if (open == std::string::npos || close == std::string::npos) {
            return {};
        }
        return xml.substr(open + 8, close - open - 8);
    }

    std::string marker(const fs::path& app) const {
        return readPrologueFixture(app / "Contents/Resources/marker");
    }

    // A property list in its binary form, as hex digits the way the tag attribute holds it.
    std::string hexOfPlist(const std::string& xml) const {
        const auto file = dir / "hex.plist";
        writePrologueFixture(file, xml);
        const auto run = sandbox.run("plutil -convert binary1 " + word(file) +
                                     " >/dev/null && xxd -p " + word(file) + " | tr -d '\\n'\n");
        return run.out;
    }

    std::vector<fs::path> journalFiles() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(journals)) {
            files.push_back(entry.path());
        }
        return files;
    }
};

TEST_F(RootPrologueTest, TextIsFixedForARootAndNamesOnlyTablePlaces) {
    const std::string text = root_script::prologue(sandbox.root());
    EXPECT_TRUE(text.starts_with("#!/bin/sh\n"));
    EXPECT_EQ(text, root_script::prologue(sandbox.root()));
    EXPECT_EQ(text.find("@@"), std::string::npos);
    EXPECT_THAT(text, HasSubstr("qmj_root=" + word(journals) + "\n"));
    EXPECT_TRUE(
        text.ends_with("qmj_recover_all\ntrap 'qmj_recover_all \"$$\"' EXIT\n"
                       "trap 'exit 1' HUP INT TERM\n"));

    const std::string onMac = root_script::prologue("/");
    EXPECT_THAT(onMac, HasSubstr("qmj_root='/private/var/db/com.quellmark.transactions'"));
    EXPECT_THAT(onMac, HasSubstr("'/usr/bin/find' '/private/var/tmp' -maxdepth 1 -type d -user "
                                 "root \\\n"));
    for (std::string_view place : root_script::places()) {
        if (place == "/sbin") {
            continue;  // only on PATH; the sandbox has no such folder
        }
        EXPECT_TRUE(fs::exists(root_script::placeUnder(sandbox.root(), place))) << place;
    }
}

TEST_F(RootPrologueTest, WritesNothingToStandardOutputAndCreatesTheJournalFolderRootOnly) {
    const auto run = runWithPrologue("");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    struct stat info {};
    ASSERT_EQ(lstat(journals.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(RootPrologueTest, SweepRemovesOnlyDayOldWorkFoldersAndDetachesTheirMountsFirst) {
    const auto tmp = sandbox.rooted("/private/var/tmp");
    for (std::string_view name : {"quellmark.old1", "quellmark-pkg.old2", "quellmark-restore.old3",
                                  "quellmark.fresh", "other.old", "quellmarkx.old"}) {
        fs::create_directories(tmp / name / "mount");
    }
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(49);
    for (std::string_view name : {"quellmark.old1", "quellmark-pkg.old2", "quellmark-restore.old3",
                                  "other.old", "quellmarkx.old"}) {
        fs::last_write_time(tmp / name, twoDaysAgo);
    }

    const auto run = runWithPrologue("");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    for (std::string_view gone :
         {"quellmark.old1", "quellmark-pkg.old2", "quellmark-restore.old3"}) {
        EXPECT_FALSE(fs::exists(tmp / gone)) << gone;
    }
    for (std::string_view kept : {"quellmark.fresh", "other.old", "quellmarkx.old"}) {
        EXPECT_TRUE(fs::exists(tmp / kept)) << kept;
    }
    std::vector<std::string> detached;
    for (const auto& call : sandbox.hdiutil().calls()) {
        ASSERT_EQ(call.size(), 3u);
        EXPECT_EQ(call[0], "detach");
        EXPECT_EQ(call[2], "-force");
        detached.push_back(fs::path(call[1]).parent_path().filename().string());
    }
    EXPECT_THAT(detached, ::testing::UnorderedElementsAre("quellmark.old1", "quellmark-pkg.old2",
                                                          "quellmark-restore.old3"));
}

TEST_F(RootPrologueTest, RecordWritesACompleteRootOnlyJournal) {
    prepareSwap();
    const fs::path journal = recordJournal();
    EXPECT_EQ(journal.parent_path(), journals);
    EXPECT_TRUE(journal.filename().string().starts_with("transaction."));
    EXPECT_EQ(journal.extension(), ".plist");
    EXPECT_EQ(journal.filename().string().size(), std::string("transaction.12345678.plist").size());
    struct stat info {};
    ASSERT_EQ(lstat(journal.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_nlink, 1u);

    EXPECT_EQ(journalValue(journal, "destination"), destination.string());
    EXPECT_EQ(journalValue(journal, "stage"), stage.string());
    EXPECT_EQ(journalValue(journal, "old"), old.string());
    EXPECT_EQ(journalValue(journal, "bundleID"), kEditorID);
    struct stat parent {};
    ASSERT_EQ(stat(apps.c_str(), &parent), 0);
    EXPECT_EQ(journalValue(journal, "parent"),
              std::to_string(parent.st_dev) + ":" + std::to_string(parent.st_ino));
    EXPECT_EQ(journalValue(journal, "oldHash"), "codesign:" + kOldSignature.cdHash);
    EXPECT_EQ(journalValue(journal, "newHash"), kNewSignature.cdHash);
    EXPECT_FALSE(journalValue(journal, "pid").empty());
    EXPECT_FALSE(journalValue(journal, "started").empty());
    // The keys are written in the journal's order.
    const std::string xml = readPrologueFixture(journal);
    std::size_t at = 0;
    for (std::string_view key : {"destination", "stage", "old", "bundleID", "parent", "oldInode",
                                 "newInode", "oldHash", "newHash", "pid", "started"}) {
        const auto found = xml.find("<key>" + std::string(key) + "</key>", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
}

TEST_F(RootPrologueTest, RecordFingerprintsAnUnsignedInstalledCopyByItsManifest) {
    prepareSwap(/*signedOriginal=*/false);
    const fs::path journal = recordJournal();
    const std::string oldHash = journalValue(journal, "oldHash");
    ASSERT_TRUE(oldHash.starts_with("sha256:")) << oldHash;
    EXPECT_EQ(oldHash.size(), std::string("sha256:").size() + 64);

    // A copy moved under another name keeps its digest, so it can be put back.
    const fs::path moved = dir / "Moved.app";
    fs::rename(destination, moved);
    const auto digest = runWithPrologue("qmj_original_hash " + word(moved) + "\nprintf changed > " +
                                        word(moved / "Contents/Resources/marker") +
                                        "\nqmj_original_hash " + word(moved) + "\n");
    ASSERT_EQ(digest.status, 0) << digest.err;
    const auto feed = digest.out.find('\n');
    ASSERT_NE(feed, std::string::npos);
    EXPECT_EQ(digest.out.substr(0, feed), oldHash.substr(7));
    EXPECT_NE(digest.out.substr(feed + 1), oldHash.substr(7) + "\n");
    EXPECT_EQ(digest.out.size(), 2 * (64 + 1));
}

TEST_F(RootPrologueTest, RecordRefusalsNameTheirCause) {
    prepareSwap();
    const fs::path linked = dir / "mac/Linked";
    fs::create_directory_symlink(apps, linked);
    bundle(old.parent_path(), "leftover");
    const auto call = [](const fs::path& d, const fs::path& s, const fs::path& o) {
        return "qmj_record " + word(d) + " " + word(s) + " " + word(o) + " " +
               shellWord(kEditorID) + "\necho $?\n";
    };
    const fs::path gone = apps / "Gone";
    auto run = runWithPrologue(
        // the folder holding the app is reached through a link
        call(linked / "Editor.app", linked / ".quellmark-new-AbC123/Editor.app",
             linked / ".quellmark-old-AbC123/Editor.app") +
        // it cannot be entered
        call(gone / "Editor.app", gone / ".quellmark-new-x/Editor.app",
             gone / ".quellmark-old-x/Editor.app") +
        // the staged copy waits outside a holding folder beside the app
        call(destination, dir / "mac/tmp/Editor.app", old) +
        // the stage and the rollback are swapped
        call(destination, old, stage) +
        // something already waits at the rollback path
        recordCall() + "\necho $?\n" + "rm -rf " + word(old) + "\n" +
        // the staged copy is another bundle
        word(sandbox.rooted("/usr/libexec/PlistBuddy")) +
        " -c 'Set :CFBundleIdentifier com.example.Other' " + word(stage / "Contents/Info.plist") +
        "\n" + recordCall() + "\necho $?\n");
    EXPECT_EQ(run.out, "12\n18\n13\n13\n13\n16\n") << run.err;
    EXPECT_TRUE(journalFiles().empty());

    // An unsigned staged copy, and a journal folder that is not root's own.
    fs::remove_all(apps);
    fs::create_directories(apps);
    prepareSwap();
    sandbox.mac().unsignedCode(stage);
    run = runWithPrologue(recordCall() + "\necho $?\n" + "chmod 755 " + word(journals) + "\n" +
                          recordCall() + "\necho $?\n" + "rm -rf " + word(journals) + "\n" +
                          "mkdir -m 700 " + word(dir / "elsewhere") + "\n" + "ln -s " +
                          word(dir / "elsewhere") + " " + word(journals) + "\n" + recordCall() +
                          "\necho $?\n");
    EXPECT_EQ(run.out, "16\n11\n11\n") << run.err;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    for (int status : {11, 12, 13, 16, 18}) {
        EXPECT_THAT(PrivilegedSwap::journalRefusals(),
                    ::testing::Contains(std::string(root_script::journalRefusal(status))));
    }
}

TEST(RootScriptJournalRefusal, EveryStatusNamesAKnownRefusal) {
    for (int status = 0; status <= 20; ++status) {
        EXPECT_TRUE(PrivilegedSwap::isSafeJournalCondition(root_script::journalRefusal(status)))
            << status;
    }
    EXPECT_EQ(root_script::journalRefusal(12),
              "the folder holding the app is not at its real path");
    EXPECT_EQ(root_script::journalRefusal(1), "the journal was not recorded");
}

// What the destination holds when a later shell finds the journal of one that died.
enum class AtDestination { nothing, newCopy, installedCopy, thirdCopy };

struct RecoveryCase {
    std::string name;
    AtDestination state;
    bool settled;                   // the journal is gone afterwards
    std::string destinationMarker;  // "" for nothing at the destination
    bool oldRemains;
    bool stageRemains;
};

class RootRecoveryTest : public RootPrologueTest,
                         public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(RootRecoveryTest, NextRootScriptSettlesOrLeavesTheJournal) {
    const auto& c = GetParam();
    prepareSwap();
    const fs::path journal = recordJournal();
    ASSERT_TRUE(fs::exists(journal));
    switch (c.state) {
        case AtDestination::nothing:
            fs::rename(destination, old);
            break;
        case AtDestination::newCopy:
            fs::rename(destination, old);
            fs::rename(stage, destination);
            sandbox.mac().signedCode(destination, kNewSignature);
            break;
        case AtDestination::installedCopy:
            break;
        case AtDestination::thirdCopy:
            fs::rename(destination, old);
            bundle(apps, "third");
            sandbox.mac().signedCode(destination,
                                     {.identifier = "com.example.Editor",
                                      .cdHash = "3333333333333333333333333333333333333333"});
            break;
    }

    const auto run = runWithPrologue("");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fs::exists(journal), !c.settled);
    if (c.destinationMarker.empty()) {
        EXPECT_FALSE(fs::exists(destination));
    } else {
        EXPECT_EQ(marker(destination), c.destinationMarker);
    }
    EXPECT_EQ(fs::exists(old), c.oldRemains);
    EXPECT_EQ(fs::exists(stage), c.stageRemains);
    if (c.settled) {
        EXPECT_FALSE(fs::exists(old.parent_path()));
        EXPECT_FALSE(fs::exists(stage.parent_path()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    DestinationStates, RootRecoveryTest,
    ::testing::Values(RecoveryCase{"EmptyPutsTheInstalledCopyBack", AtDestination::nothing, true,
                                   "installed", false, false},
                      RecoveryCase{"NewCopyInPlaceDiscardsTheOld", AtDestination::newCopy, true,
                                   "staged", false, false},
                      RecoveryCase{"InstalledCopyUntouchedDiscardsTheStage",
                                   AtDestination::installedCopy, true, "installed", false, false},
                      RecoveryCase{"ThirdCopyLeavesEverything", AtDestination::thirdCopy, false,
                                   "third", true, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(RootPrologueTest, RecoveryPutsBackAnUnsignedInstalledCopyByItsDigest) {
    prepareSwap(/*signedOriginal=*/false);
    sandbox.mac().unsignedCode(old);
    const fs::path journal = recordJournal();
    fs::rename(destination, old);
    const auto run = runWithPrologue("");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(marker(destination), "installed");
}

TEST_F(RootPrologueTest, RecoveryLeavesAChangedMovedAsideCopy) {
    prepareSwap(/*signedOriginal=*/false);
    sandbox.mac().unsignedCode(old);
    const fs::path journal = recordJournal();
    fs::rename(destination, old);
    writePrologueFixture(old / "Contents/Resources/marker", "tampered");
    const auto run = runWithPrologue("");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(journal));
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(marker(old), "tampered");
    EXPECT_TRUE(fs::exists(stage));
}

// A journal is trusted only as root wrote it. Each spoiling is undone only once the next is in
// place; the last one stays, so this shell's own exit recovery meets it too.
TEST_F(RootPrologueTest, RecoveryIgnoresAJournalNotAsWritten) {
    prepareSwap();
    const fs::path journal = recordJournal();
    fs::rename(destination, old);
    const std::string j = word(journal);
    const std::string check =
        "qmj_recover_all\n[ -e " + j + " ] && [ ! -e " + word(destination) + " ] && echo left\n";
    // Spoiled before the shell starts, since its prologue recovers first.
    fs::permissions(journal, fs::perms(0644));
    const auto run = runWithPrologue(
        check + "chown -h 1234 " + j + "\nchmod 600 " + j + "\n" + check + "ln " + j + " " +
        word(dir / "second-link") + "\nchown -h 0 " + j + "\n" + check + "mv " + j + " " +
        word(dir / "real.plist") + "\nln -s " + word(dir / "real.plist") + " " + j + "\nrm " +
        word(dir / "second-link") + "\n" + check);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "left\nleft\nleft\nleft\n");
    EXPECT_TRUE(fs::is_symlink(journal));
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(marker(old), "installed");
}

TEST_F(RootPrologueTest, LiveWriterKeepsItsJournalUntilItsOwnExit) {
    prepareSwap();
    // The writer records, moves the installed copy aside, and meets recovery by other shells
    // (no process ID) before it exits; a reused process ID with another start time is not the
    // writer.
    const auto run =
        runWithPrologue("quellmark_journal=$(" + recordCall() + ") || exit 90\n" + "mv " +
                        word(destination) + " " + word(old) +
                        "\n"
                        "qmj_recover_all\n"
                        "[ -f \"$quellmark_journal\" ] && echo kept-while-alive\n"
                        "plutil -replace started -string 'Thu Jan  1 00:00:00 1970' "
                        "\"$quellmark_journal\" >/dev/null\n"
                        "qmj_recover_all\n"
                        "[ -f \"$quellmark_journal\" ] || echo settled-for-another-start\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "kept-while-alive\nsettled-for-another-start\n");
    EXPECT_EQ(marker(destination), "installed");
}

TEST_F(RootPrologueTest, ExitTrapSettlesTheShellsOwnJournalHoweverItEnds) {
    for (std::string_view ending : {"exit 3", "kill -TERM $$"}) {
        SCOPED_TRACE(std::string(ending));
        fs::remove_all(apps);
        fs::remove_all(journals);
        fs::create_directories(apps);
        prepareSwap();
        const auto run = runWithPrologue("quellmark_journal=$(" + recordCall() + ") || exit 90\n" +
                                         "mv " + word(destination) + " " + word(old) + "\n" +
                                         std::string(ending) + "\n");
        EXPECT_NE(run.status, 90) << run.err;
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(journalFiles().empty());
        EXPECT_EQ(marker(destination), "installed");
        EXPECT_FALSE(fs::exists(old));
    }
}

TEST_F(RootPrologueTest, ReadingsArePlainAndBounded) {
    testing::BundleBuilder("Numbers")
        .set("CFBundleIdentifier", "com.example.Numbers")
        .set("CFBundleVersion", 42)
        .set("CFBundleShortVersionString", "2.0")
        .build(apps);
    const auto run = runWithPrologue(
        "qmj_version " + word(apps / "Numbers.app") + " CFBundleShortVersionString\n" +
        "printf '[%s]\\n' \"$(qmj_version " + word(apps / "Numbers.app") +
        " CFBundleVersion)\"\n"
        "qmj_plain ''\n"
        "qmj_plain '1.2/3 beta'\n"
        "qmj_plain \"$(printf 'caf\\303\\251\\t9')\"\n"
        "qmj_plain 'abcdefghijklmnopqrstuvwxyz0123456789'\n"
        "qmj_reading '2.0' '' '2.1' '/'\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "2.0\n"
              "[]\n"
              "none\n"
              "1.23 beta\n"
              "caf9\n"
              "abcdefghijklmnopqrstuvwxyz012345\n"
              "2.0 (none), expected 2.1 (none)\n");
}

TEST_F(RootPrologueTest, OnlyFinderMetadataIsEverForgiven) {
    struct Case {
        std::string output;
        bool forgiven;
    };
    const std::vector<Case> cases = {
        {"/A.app: resource fork, Finder information, or similar detritus not allowed", true},
        {"/A.app: Resource Fork, Finder Information, or similar DETRITUS not allowed", true},
        {"/A.app: detritus not allowed\n/A.app: a sealed resource is missing or invalid", false},
        {"detritus; file modified: /A.app/Contents/MacOS/A", false},
        {"/A.app: code object is not signed at all (detritus)", false},
        {"/A.app: invalid signature (code or signature have been modified)", false},
        {"test-requirement failed to satisfy; detritus", false},
        {"/A.app: some other complaint", false},
    };
    std::string body;
    for (const auto& c : cases) {
        body += "qmj_only_detritus " + shellWord(c.output) + " && echo yes || echo no\n";
    }
    const auto run = runWithPrologue(body);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (const auto& c : cases) {
        expected += c.forgiven ? "yes\n" : "no\n";
    }
    EXPECT_EQ(run.out, expected);
}

TEST_F(RootPrologueTest, VerifyClearsFinderMetadataAndSaysWhenItWasIgnored) {
    const fs::path app = bundle(apps, "x");
    const std::string detritus = app.string() +
                                 ": resource fork, Finder information, or similar "
                                 "detritus not allowed\n";
    ASSERT_EQ(setxattr(app.c_str(), "user.com.apple.FinderInfo", "abc", 3, 0), 0);
    ASSERT_EQ(setxattr(app.c_str(), "user.keep.me", "k", 1, 0), 0);
    const std::string check = "qmj_verify " + word(app) +
                              " && echo \"accepted $qmj_metadata_ignored\" || echo \"refused "
                              "$qmj_metadata_ignored\"\n";

    // Strict verify keeps complaining only of metadata; the loose one passes.
    sandbox.mac().signedCode(app).when(MacTool::codesign, "--verify --deep --strict *",
                                       {.err = detritus, .exitCode = 1});
    auto run = runWithPrologue(check);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "accepted 1\n");
    char buffer[8];
    EXPECT_LT(getxattr(app.c_str(), "user.com.apple.FinderInfo", buffer, sizeof buffer), 0);
    EXPECT_EQ(getxattr(app.c_str(), "user.keep.me", buffer, sizeof buffer), 1);

    // The loose verify failing refuses, and the refusal is the output that refused.
    sandbox.mac().when(MacTool::codesign, "--verify --deep " + app.string(),
                       {.err = "a sealed resource is missing or invalid\n", .exitCode = 1});
    run = runWithPrologue(check + "printf '%s\\n' \"$qmj_refusal\"\n");
    EXPECT_EQ(run.out, "refused 0\na sealed resource is missing or invalid\n");

    // Metadata mentioned beside a modified file is never forgiven.
    sandbox.mac().when(MacTool::codesign, "--verify --deep --strict *",
                       {.err = detritus + "file modified\n", .exitCode = 1});
    run = runWithPrologue(check);
    EXPECT_EQ(run.out, "refused 0\n");

    sandbox.mac().signedCode(app);
    run = runWithPrologue(check);
    EXPECT_EQ(run.out, "accepted 0\n");
}

TEST_F(RootPrologueTest, ReasonIsOneShortLineWithoutPaths) {
    const std::string longText(200, 'x');
    const auto run = runWithPrologue(
        "qmj_reason /A.app '/A.app: a sealed resource is missing or invalid'\n"
        "qmj_reason /A.app \"$(printf 'file modified: /A.app/Contents/MacOS/A\\nsecond')\"\n"
        "qmj_reason /A.app 'code failed to satisfy , : '\n"
        "qmj_reason /A.app " +
        shellWord(longText) + " | wc -c\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "a sealed resource is missing or invalid\n"
              "file modified\n"
              "code failed to satisfy\n"
              "121\n");
}

TEST_F(RootPrologueTest, VisibilityFollowsTheInstalledApp) {
    const fs::path installed = bundle(apps, "i");
    const fs::path copy = bundle(dir / "mac/private/var/tmp/w", "c");
    const auto hiddenCopy = [&] {
        char text[32] = {};
        const auto n = getxattr(copy.c_str(), std::string(RootSandbox::fileFlagsAttribute).c_str(),
                                text, sizeof text - 1);
        return n > 0 && (std::stoul(text) & RootSandbox::hiddenFlag) != 0;
    };
    const std::string call =
        "qmj_preserve_visibility " + word(installed) + " " + word(copy) + " && echo ok\n";

    auto run = runWithPrologue("chflags hidden " + word(copy) + "\n" + call);
    ASSERT_EQ(run.out, "ok\n") << run.err;
    EXPECT_FALSE(hiddenCopy());

    run = runWithPrologue("chflags hidden " + word(installed) + "\n" + call);
    ASSERT_EQ(run.out, "ok\n") << run.err;
    EXPECT_TRUE(hiddenCopy());

    // Hidden by the Finder information's invisible bit (byte 8, value 64) alone.
    run = runWithPrologue("chflags nohidden " + word(installed) + "\n" + "chflags nohidden " +
                          word(copy) + "\n" +
                          "xattr -wx com.apple.FinderInfo "
                          "0000000000000000400000000000000000000000000000000000000000000000 " +
                          word(installed) + "\n" + call);
    ASSERT_EQ(run.out, "ok\n") << run.err;
    EXPECT_TRUE(hiddenCopy());
}

TEST_F(RootPrologueTest, TagTextsAreAcceptedOnlyAsListsOfNames) {
    const std::string names = hexOfPlist(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>Red\n6</string>"
        "<string>Work</string></array></plist>");
    const std::string dictionary = hexOfPlist(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string>"
        "</dict></plist>");
    const std::string withNumber = hexOfPlist(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>Red</string>"
        "<integer>3</integer></array></plist>");
    ASSERT_FALSE(names.empty());
    struct Case {
        std::string name;
        std::string hex;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"list of names", names, true},
        {"empty", "", false},
        {"odd length", names + "0", false},
        {"not hex", "zz", false},
        {"65,538 digits", names + std::string(65'538 - names.size(), '0'), false},
        {"dictionary", dictionary, false},
        {"number in the list", withNumber, false},
    };
    std::string body;
    for (const auto& c : cases) {
        body += "qmj_tags_ok " + shellWord(c.hex) + " " + word(dir / "scratch") +
                " && echo yes || echo no\n";
    }
    const auto run = runWithPrologue(body);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (const auto& c : cases) {
        expected += c.accepted ? "yes\n" : "no\n";
    }
    EXPECT_EQ(run.out, expected);
}

TEST_F(RootPrologueTest, TagsAndIconCarryOverToTheNewCopyOfARootOwnedApp) {
    const fs::path installed = bundle(apps, "i");
    const fs::path copy = bundle(apps / ".quellmark-new-x", "c");
    const fs::path work = sandbox.rooted("/private/var/tmp/quellmark.w");
    fs::create_directories(work);
    const std::string tagsHex = hexOfPlist(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>Red</string></array>"
        "</plist>");
    ASSERT_FALSE(tagsHex.empty());
    const std::string iconName = "Icon\r";
    writePrologueFixture(installed / iconName, "");
    ASSERT_EQ(setxattr((installed / iconName).c_str(), "user.com.apple.ResourceFork", "icns", 4, 0),
              0);
    const auto body =
        "xattr -wx com.apple.FinderInfo "
        "0000000000000000040000000000000000000000000000000000000000000000 " +
        word(installed) + "\nxattr -s -wx com.apple.metadata:_kMDItemUserTags " + tagsHex + " " +
        word(installed) + "\n" + "qmj_keep_icon " + word(installed) + " " + word(work / "icon") +
        " && echo icon-kept\n" + "qmj_keep_tags " + word(installed) + " " + word(work / "tags") +
        " && echo tags-kept\n" + "qmj_put_icon " + word(work / "icon") + " " + word(copy) +
        " 0 wheel com.example.Editor\n" + "qmj_put_tags " + word(work / "tags") + " " + word(copy) +
        " com.example.Editor\n" + "qmj_put_tags " + word(work / "tags") + " " + word(copy) +
        " com.example.Editor\n" + "qmj_has_icon " + word(copy) + " && echo has-icon\n" +
        "[ \"$(qmj_tags_hex " + word(copy) + ")\" = \"$(qmj_tags_hex " + word(installed) +
        ")\" ] && echo same-tags\n";
    const auto run = runWithPrologue(body);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "icon-kept\ntags-kept\nhas-icon\nsame-tags\n");
    // The second placement found the tags already there and logged nothing.
    EXPECT_THAT(sandbox.logLines(),
                ::testing::ElementsAre("quellmark: custom icon kept on com.example.Editor",
                                       "quellmark: Finder tags kept on com.example.Editor"));

    // An app without tags gets the new copy's tags removed.
    const auto cleared = runWithPrologue(
        "xattr -s -d com.apple.metadata:_kMDItemUserTags " + word(installed) + "\n" +
        "qmj_keep_tags " + word(installed) + " " + word(work / "none") + " && echo kept-empty\n" +
        "qmj_put_tags " + word(work / "none") + " " + word(copy) + " com.example.Editor\n" +
        "[ -z \"$(qmj_tags_hex " + word(copy) + ")\" ] && echo removed\n");
    EXPECT_EQ(cleared.out, "kept-empty\nremoved\n") << cleared.err;
}

TEST_F(RootPrologueTest, AppsThePersonOwnsGetNoIconOrTagsFromRoot) {
    const fs::path installed = bundle(apps, "i");
    const fs::path work = sandbox.rooted("/private/var/tmp/quellmark.w");
    fs::create_directories(work);
    ASSERT_EQ(lchown(installed.c_str(), 501, 20), 0);
    const auto run = runWithPrologue(
        "qmj_keep_tags " + word(installed) + " " + word(work / "tags") + " || echo refused\n" +
        "qmj_keep_icon " + word(installed) + " " + word(work / "icon") + " || echo no-icon\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "refused\nno-icon\n");
    EXPECT_FALSE(fs::exists(work / "tags"));
}

TEST_F(RootPrologueTest, StepLineAndGateHandOver) {
    const auto run = runWithPrologue(
        "quellmark_step=verify-payload\n"
        "quellmark_work=" +
        word(sandbox.rooted("/private/var/tmp/quellmark.Q1w2")) +
        "\nmkdir \"$quellmark_work\"\n"
        "qmj_announce 'com.example.My Editor'\n"
        "qmj_uncut && echo uncut\n"
        "mkdir \"$quellmark_work/gate\"\n"
        "qmj_uncut || echo cut\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "QUELLMARK_STEP com.example.My Editor verify-payload quellmark.Q1w2\nuncut\ncut\n");
    const auto line = RootStepLine::parse(
        "QUELLMARK_STEP com.example.My Editor verify-payload "
        "quellmark.Q1w2");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->bundleID, "com.example.My Editor");
}

}  // namespace
}  // namespace quellmark
