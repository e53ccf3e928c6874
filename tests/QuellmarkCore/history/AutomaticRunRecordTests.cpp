#include "QuellmarkCore/history/AutomaticRunRecord.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Json.hpp"

#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Refusal = UnattendedRunPolicy::Refusal;
using Outcome = AutomaticRunRecord::Outcome;

Date at(std::string_view text) {
    return dates::parseIso8601(text).value();
}

TEST(AutomaticRunRecord, OutcomeBeforeTheRun) {
    EXPECT_FALSE(AutomaticRunRecord::outcomeBeforeRun(false, false, false, false, 0, 0,
                                                      Refusal::quietHours()));
    const Outcome lowPower{Refusal::lowPowerMode()};
    EXPECT_EQ(AutomaticRunRecord::outcomeBeforeRun(true, false, true, false, 0, 0,
                                                   Refusal::lowPowerMode()),
              lowPower);
    // Work and no refusal: the run records its own tally, even when the scan answered nothing.
    EXPECT_FALSE(AutomaticRunRecord::outcomeBeforeRun(true, true, true, false, 0, 0, std::nullopt));
    EXPECT_FALSE(
        AutomaticRunRecord::outcomeBeforeRun(true, true, false, false, 5, 0, std::nullopt));
    EXPECT_FALSE(
        AutomaticRunRecord::outcomeBeforeRun(true, false, false, true, 5, 0, std::nullopt));
    const Outcome nothingDue{AutomaticRunRecord::NothingDue{}};
    EXPECT_EQ(AutomaticRunRecord::outcomeBeforeRun(true, false, false, false, 0, 0, std::nullopt),
              nothingDue);
    UnattendedRunTally waitingOut;
    waitingOut.waitingOut = 3;
    const Outcome onlyWaitingOut{waitingOut};
    EXPECT_EQ(AutomaticRunRecord::outcomeBeforeRun(true, false, false, false, 0, 3, std::nullopt),
              onlyWaitingOut);
}

TEST(AutomaticRunRecord, FileFormat) {
    UnattendedRunTally tally;
    tally.installed = 2;
    tally.failed = 1;
    for (const AutomaticRunRecord& record :
         {AutomaticRunRecord{at("2026-06-01T09:14:00Z"), tally},
          AutomaticRunRecord{at("2026-06-01T09:14:00Z"), Refusal::battery(0)},
          AutomaticRunRecord{at("2001-01-01T00:00:00Z"), AutomaticRunRecord::NothingDue{}}}) {
        EXPECT_EQ(AutomaticRunRecord::decoded(record.encoded()), record);
    }
    const AutomaticRunRecord quiet{at("2001-01-01T00:00:10Z"), Refusal::quietHours()};
    EXPECT_EQ(quiet.encoded(), R"({"at":10.0,"outcome":"refused","refusal":"quietHours"})");

    const auto onlyRan = AutomaticRunRecord::decoded(R"({"at":0,"outcome":"ran"})");
    const Outcome zeros{UnattendedRunTally{}};
    EXPECT_EQ(onlyRan.outcome, zeros);

    for (const char* bad :
         {R"({"at":0,"outcome":"refused","refusal":"battery"})", R"({"at":0,"outcome":"Ran"})",
          R"({"outcome":"ran"})", R"({"at":"x","outcome":"ran"})",
          R"({"at":0,"outcome":"ran","installed":"two"})",
          R"({"at":0,"outcome":"refused","refusal":"sunspots"})", "[]", "{"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)AutomaticRunRecord::decoded(bad), JsonDecodeError);
    }
    try {
        (void)AutomaticRunRecord::decoded(R"({"at":0,"outcome":"sleeping"})");
        FAIL();
    } catch (const JsonDecodeError& error) {
        EXPECT_EQ(error.key(), "outcome");
        EXPECT_STREQ(error.what(), "unknown outcome sleeping");
    }
}

TEST(AutomaticRunRecord, StoreMakesItsFolderAndSetsABadFileAside) {
    testing::TempDir temp;
    const AutomaticRunStore store{temp.path() / "new" / "folder" / AutomaticRunStore::fileName};
    EXPECT_FALSE(store.load());
    const AutomaticRunRecord record{at("2026-06-01T09:14:00Z"), Refusal::battery(12)};
    store.save(record);
    EXPECT_EQ(store.load(), record);

    writeFileAtomically(store.file, R"({"at":0,"outcome":"Ran"})");
    EXPECT_FALSE(store.load());
    EXPECT_FALSE(std::filesystem::exists(store.file));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(store.file.parent_path())) {
        aside += entry.path().filename().string().starts_with("last-automatic-run.json.unreadable")
                     ? 1
                     : 0;
    }
    EXPECT_EQ(aside, 1);

    // A record that exists but cannot be read (a folder in its place) is not written over.
    std::filesystem::create_directory(store.file);
    EXPECT_FALSE(store.load());
    EXPECT_THROW(store.save(record), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(store.file));
}

TEST(AutomaticRunStatus, LinesAroundMidnight) {
    const Calendar calendar = Calendar::inZone("Europe/Berlin");
    const Date made = calendar.date({2026, 6, 1, 23, 50, 0}).value();
    const AutomaticRunRecord record{made, AutomaticRunRecord::NothingDue{}};
    EXPECT_EQ(AutomaticRunStatus::line(record, made + 5min, calendar, "en_GB"),
              "Last automatic run: today 23:50, nothing to update");
    EXPECT_EQ(AutomaticRunStatus::line(record, made + 10min, calendar, "en_GB"),
              "Last automatic run: yesterday 23:50, nothing to update");
    EXPECT_EQ(AutomaticRunStatus::when(made, made + 24h + 10min, calendar, "en_GB"),
              "1 Jun, 23:50");
    EXPECT_EQ(AutomaticRunStatus::line(std::nullopt, made, calendar),
              "Last automatic run: none yet");

    UnattendedRunTally ran;
    ran.waiting = 2;
    EXPECT_EQ(AutomaticRunStatus::line(AutomaticRunRecord{made, ran}, made, calendar, "en_GB"),
              "Last automatic run: today 23:50, 0 updated, 2 need you");
    UnattendedRunTally waitingOut;
    waitingOut.waitingOut = 3;
    EXPECT_EQ(
        AutomaticRunStatus::line(AutomaticRunRecord{made, waitingOut}, made, calendar, "en_GB"),
        "Last automatic run: today 23:50, 3 updates are waiting before they install "
        "automatically");
    EXPECT_EQ(AutomaticRunStatus::line(AutomaticRunRecord{made, Refusal::battery(9)}, made,
                                       calendar, "en_GB"),
              "Last automatic run: today 23:50, skipped on battery at 9%");
}

}  // namespace
}  // namespace quellmark
