#include "QuellmarkCore/privileged/InstallerAddJournal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "QuellmarkCore/support/Date.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const Date kBegan = *dates::parseIso8601("2026-03-01T10:00:00Z");

TEST(InstallerAddJournal, KeepsTheFirstLinesAndTheNewestOnceFull) {
    InstallerAddJournal journal(kBegan, "2.0 (200)", "14.4.1");
    for (int i = 1; i <= 61; ++i) {
        journal.note("line " + std::to_string(i), kBegan + std::chrono::seconds(i));
    }
    ASSERT_EQ(journal.lines.size(), InstallerAddJournal::lineLimit);
    EXPECT_EQ(journal.lines[58].text, "line 59");
    EXPECT_EQ(journal.lines.back().text, "line 61");
    EXPECT_EQ(journal.lines.back().at, kBegan + 61s);
    EXPECT_TRUE(journal.isWorthReporting());
    journal.end("added", true, kBegan + 70s);
    EXPECT_FALSE(journal.isWorthReporting());
}

TEST(InstallerAddJournal, CheckLinesNameTheirStatusDurationAndWords) {
    struct Case {
        std::optional<int> status;
        double seconds;
        std::string words;
        std::string line;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0.25, "", "checksum (0.2 s)"},
        {-1, 120, "", "checksum: gave no answer (120.0 s)"},
        {0, 1.06, "  accepted  \n\n", "checksum: exit 0 (1.1 s)\naccepted"},
        {3, 2, "rejected\nsource=Unnotarized",
         "checksum: exit 3 (2.0 s)\nrejected\nsource=Unnotarized"},
    };
    for (const auto& c : cases) {
        InstallerAddJournal journal(kBegan, "2.0 (200)", "14.4.1");
        journal.note(
            {.check = "checksum", .status = c.status, .seconds = c.seconds, .words = c.words},
            kBegan);
        ASSERT_EQ(journal.lines.size(), 1u);
        EXPECT_EQ(journal.lines[0].text, c.line);
    }
}

TEST(InstallerAddJournal, TidyingKeepsEvidenceOnly) {
    const std::string signature =
        "Package \"Quellmark-Installer-1.2.pkg\":\n"
        "   Status: signed by a developer certificate issued by Apple for distribution\n"
        "   Certificate Chain:\n"
        "    1. Developer ID Installer: Quellmark Ltd (ABCDE12345)\n"
        "       Expires: 2030-01-01 00:00:00 +0000\n"
        "       SHA256 Fingerprint:\n"
        "           3F 2C 8A 41 D0 B7 E6 C5 9A 1F 4E 2D 8B 0C 7A 6E 5D 4C 3B 2A\n"
        "       ------------------------------------------------------------------------\n"
        "    2. Developer ID Certification Authority\n"
        "       AB 12\n";
    EXPECT_EQ(InstallerAddJournal::tidied(signature),
              "Package \"Quellmark-Installer-1.2.pkg\":\n"
              "Status: signed by a developer certificate issued by Apple for distribution\n"
              "Certificate Chain:\n"
              "1. Developer ID Installer: Quellmark Ltd (ABCDE12345)\n"
              "2. Developer ID Certification Authority\n"
              "AB 12");
    EXPECT_EQ(InstallerAddJournal::tidied(std::string(1201, 'w')),
              std::string(1200, 'w') + " [cut]");
    EXPECT_EQ(InstallerAddJournal::tidied(std::string(1200, 'w')), std::string(1200, 'w'));
}

TEST(InstallerAddJournal, ScrubbingHidesHomeAndTemporaryFolders) {
    const std::string temporary = "/var/folders/xy/T/";
    EXPECT_EQ(
        InstallerAddJournal::scrubbed("/private/var/folders/xy/T/quellmark-installer-A/x.pkg and "
                                      "/var/folders/xy/T/b, /Users/ana/Library and /Users/ana",
                                      "/Users/ana", temporary),
        "$TMPDIR/quellmark-installer-A/x.pkg and $TMPDIR/b, ~/Library and ~");
    // Folders of one character ("/") are never replaced.
    EXPECT_EQ(InstallerAddJournal::scrubbed("/a/b", "/", "/"), "/a/b");

    // Noted lines are scrubbed with the folders this process reports.
    InstallerAddJournal journal(kBegan, "2.0 (200)", "14.4.1");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ASSERT_GE(home.size(), 2u);
    journal.note("download started in " + std::filesystem::temp_directory_path().string() +
                     " from " + home + "/x",
                 kBegan);
    EXPECT_EQ(journal.lines[0].text, "download started in $TMPDIR from ~/x");
}

TEST(InstallerAddJournal, ReportTextShowsOffsetsContinuationsAndTheEnd) {
    InstallerAddJournal journal(kBegan, "2.0 (200)", "14.4.1");
    journal.note("download started: Quellmark-Installer-1.2.pkg", kBegan - 2s);
    journal.note("checksum: exit 0 (0.4 s)\nfirst\nsecond", kBegan + 1500ms);
    EXPECT_EQ(journal.text(kBegan + 43500ms),
              "Last attempt to add the Quellmark Installer\n"
              "Began: 2026-03-01T10:00:00Z, Quellmark 2.0 (200), macOS 14.4.1\n"
              "+0.0 s  download started: Quellmark-Installer-1.2.pkg\n"
              "+1.5 s  checksum: exit 0 (0.4 s)\n"
              "    | first\n"
              "    | second\n"
              "No end was recorded. The last line above was written 42 s before this report: "
              "the attempt was still running, or Quellmark was quit during that step.");
    journal.end(InstallerAddOutcome::failed("the download did not finish", true).endLine(), false,
                kBegan + 3s);
    EXPECT_THAT(journal.text(kBegan),
                ::testing::EndsWith(
                    "\nEnded: +3.0 s  failed, nothing changed: the download did not finish"));
}

TEST(InstallerAddJournal, StoredFormRoundTripsAndRefusesWhatIsIncomplete) {
    testing::TempDir dir;
    const auto file = dir / "support/installer-add.json";
    InstallerAddJournal journal(kBegan + 250ms, "2.0 (200)", "14.4.1");
    journal.note("checking the download", kBegan + 1s);
    journal.save(file);
    auto loaded = InstallerAddJournal::load(file);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, journal);
    EXPECT_FALSE(loaded->ended.has_value());
    const std::string stored = dir.read("support/installer-add.json");
    EXPECT_THAT(stored, ::testing::StartsWith("{\"began\":"));
    EXPECT_THAT(stored, HasSubstr("\"lines\":[{\"at\":"));
    EXPECT_EQ(stored.find("ended"), std::string::npos);

    journal.end("added", true, kBegan + 9s);
    journal.save(file);
    EXPECT_EQ(InstallerAddJournal::load(file), journal);

    for (const std::string& bytes :
         {std::string("{\"began\":1,\"quellmark\":\"a\",\"macOS\":\"b\",\"lines\":[]}"),
          std::string("{\"began\":\"x\",\"quellmark\":\"a\",\"macOS\":\"b\",\"lines\":[],"
                      "\"added\":false}"),
          std::string("{\"began\":1,\"quellmark\":\"a\",\"macOS\":\"b\",\"lines\":[{\"at\":1}],"
                      "\"added\":false}"),
          std::string("not json")}) {
        dir.write("bad.json", bytes);
        EXPECT_FALSE(InstallerAddJournal::load(dir / "bad.json").has_value()) << bytes;
    }
    EXPECT_FALSE(InstallerAddJournal::load(dir / "missing.json").has_value());
    // A folder that cannot be made (its parent is a file) is ignored.
    dir.write("plain", "x");
    journal.save(dir / "plain/installer-add.json");
}

TEST(InstallerAddJournalKeeper, RewritesTheFileAfterEveryLineOfAnOpenAttempt) {
    testing::TempDir dir;
    const auto file = dir / "installer-add.json";
    auto clock = std::make_shared<ManualClock>(kBegan);
    InstallerAddJournalKeeper keeper(file, clock, "2.0 (200)", "14.4.1");

    keeper.note("before any attempt");
    EXPECT_FALSE(std::filesystem::exists(file));

    keeper.open();
    EXPECT_FALSE(std::filesystem::exists(file));
    clock->advance(2s);
    keeper.note("download started: Quellmark-Installer-1.2.pkg");
    auto saved = InstallerAddJournal::load(file);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->began, kBegan);
    EXPECT_EQ(saved->quellmark, "2.0 (200)");
    EXPECT_EQ(saved->macOS, "14.4.1");
    ASSERT_EQ(saved->lines.size(), 1u);
    EXPECT_EQ(saved->lines[0].at, kBegan + 2s);

    keeper.note({.check = "signature", .status = 1, .seconds = 0.5, .words = "no signature"});
    keeper.end(InstallerAddOutcome::cancelled());
    EXPECT_FALSE(keeper.isOpen());
    saved = InstallerAddJournal::load(file);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->lines.back().text, "signature: exit 1 (0.5 s)\nno signature");
    ASSERT_TRUE(saved->ended.has_value());
    EXPECT_EQ(saved->ended->text, "macOS's Installer was closed before it finished");
    EXPECT_FALSE(saved->added);

    keeper.note("after the end");
    EXPECT_EQ(InstallerAddJournal::load(file), saved);

    keeper.open();
    keeper.end(InstallerAddOutcome::added());
    saved = InstallerAddJournal::load(file);
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->added);
    EXPECT_TRUE(saved->lines.empty());
    EXPECT_EQ(saved->ended->text, "added");
    EXPECT_EQ(InstallerAddOutcome::failed("it broke", false).endLine(), "failed: it broke");
}

TEST(InstallerDaemonReachability, WindowRestartsOnEveryFailureAndOnlyChangesAnnounce) {
    auto clock = std::make_shared<ManualClock>(kBegan);
    InstallerDaemonReachability reachability(clock);

    EXPECT_FALSE(reachability.noteDaemon(true));  // reachable already: no change
    EXPECT_FALSE(reachability.unreachableUntil().has_value());

    EXPECT_TRUE(reachability.noteDaemon(false));
    clock->advance(300s);
    EXPECT_FALSE(reachability.noteDaemon(false));
    EXPECT_EQ(reachability.unreachableUntil(), kBegan + 900s);

    clock->advance(601s);  // ran out by itself
    EXPECT_FALSE(reachability.isUnreachable());
    EXPECT_FALSE(reachability.unreachableUntil().has_value());
    EXPECT_TRUE(reachability.noteDaemon(false));  // 901 s after the previous failure
    EXPECT_TRUE(reachability.isUnreachable());

    EXPECT_TRUE(reachability.noteDaemon(true));
    EXPECT_FALSE(reachability.isUnreachable());

    EXPECT_TRUE(reachability.noteDaemon(false));
    reachability.clear();
    EXPECT_FALSE(reachability.isUnreachable());
}

TEST(InstallerDaemonReachability, ClockSetBackCountsAsWithinTheWindow) {
    auto clock = std::make_shared<ManualClock>(kBegan);
    InstallerDaemonReachability reachability(clock);
    reachability.noteDaemon(false);
    clock->setNow(kBegan - 3600s);
    EXPECT_TRUE(reachability.isUnreachable());
    EXPECT_EQ(reachability.unreachableUntil(), kBegan + 600s);
    clock->setNow(kBegan + 599s);
    EXPECT_TRUE(reachability.isUnreachable());
    clock->setNow(kBegan + 600s);
    EXPECT_FALSE(reachability.isUnreachable());
}

}  // namespace
}  // namespace quellmark
