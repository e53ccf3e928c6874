#include "QuellmarkCore/privileged/RootScriptRunner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class RootScriptRunnerTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    fs::path work = dir / "quellmark.AbCd1234";
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::promise<void> lineSeen;
    std::atomic<bool> lineNoted{false};
    std::atomic<int> checks{0};

    void SetUp() override { fs::create_directories(work); }

    RootScriptRunner::Timing timing() {
        return {.clock = clock,
                .stepNoted =
                    [this](const RootStepLine&) {
                        if (!lineNoted.exchange(true)) {
                            lineSeen.set_value();
                        }
                    },
                .checked = [this] { ++checks; }};
    }

    // Runs `script` on its own thread, the limit of verify-payload 2.5 s for "com.example.A".
    std::future<RootScriptRunner::Result> start(const std::string& script) {
        return std::async(std::launch::async, [this, script] {
            return RootScriptRunner::run(
                script,
                [](const std::string& id, RootStep step) -> std::optional<double> {
                    if (id == "com.example.A" && step == RootStep::verifyPayload) {
                        return 2.5;
                    }
                    return std::nullopt;
                },
                dir.path(), 1, 60, timing());
        });
    }

    // Moves the clock one interval at a time, each time the timer waits, until the run ends.
    RootScriptRunner::Result driveUntilEnded(std::future<RootScriptRunner::Result>& run,
                                             std::chrono::seconds step) {
        while (run.wait_for(0s) != std::future_status::ready) {
            if (clock->waitForSleepers(1, 50ms)) {
                clock->advance(step);
            }
        }
        return run.get();
    }
};

TEST_F(RootScriptRunnerTest, CutsAnOverLimitStepAndKeepsEndingWhatTheScriptStartsInItsFolder) {
    const std::string step =
        "QUELLMARK_STEP com.example.A verify-payload " + work.filename().string();
    auto run = start("printf '%s\\n' " + shellWord(step) + " " + shellWord(step) +
                     "\n/bin/sh -c 'sleep 600; :'\n"
                     "[ -d " +
                     shellWord(work.string()) +
                     "/gate ] && echo gate-taken\n"
                     "sleep 600\necho QUELLMARK_FAILED com.example.A\necho ended >&2\n");
    lineSeen.get_future().wait();
    const auto result = driveUntilEnded(run, 60s);

    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.stdoutText, HasSubstr("gate-taken\n"));
    // The shell tells of both children it lost: the one the cut ended and the one a sweep did.
    EXPECT_EQ(result.stderrText, "Killed\nKilled\nended\n");
    const std::map<std::string, RootStepCut> cuts{
        {"com.example.A", RootStepCut{RootStep::verifyPayload, 2.5}}};
    EXPECT_EQ(result.cuts, cuts);

    const auto report = PrivilegedSwap::report(result.stdoutText, result.cuts);
    EXPECT_EQ(report.outcomes, (PrivilegedSwap::Outcomes{{"com.example.A", false}}));
    EXPECT_EQ(report.diagnostics, (PrivilegedSwap::Texts{{"com.example.A", "verify-payload"}}));
    EXPECT_EQ(report.cutShort, (PrivilegedSwap::Seconds{{"com.example.A", 3}}));
}

TEST_F(RootScriptRunnerTest, NothingIsCutWhereTheScriptTookTheGateOrNoLimitApplies) {
    struct Case {
        std::string name;
        std::string line;
        bool gateFirst;
    };
    for (const Case& c :
         {Case{"gate first", "com.example.A verify-payload " + work.filename().string(), true},
          Case{"no limit", "com.example.B verify-payload " + work.filename().string(), false},
          Case{"outside the work folders", "com.example.A verify-payload elsewhere.1", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(work / "gate");
        lineSeen = {};
        lineNoted = false;
        checks = 0;
        const fs::path release = dir / "release";
        fs::remove(release);
        auto run = start(
            std::string(c.gateFirst ? "mkdir " + shellWord((work / "gate").string()) + "\n" : "") +
            "printf '%s\\n' " + shellWord("QUELLMARK_STEP " + c.line) + "\nwhile [ ! -e " +
            shellWord(release.string()) +
            " ]; do sleep 0.01; done\n"
            "echo finished\n");
        lineSeen.get_future().wait();
        ASSERT_TRUE(clock->waitForSleepers(1));
        clock->advance(1000s);
        while (checks.load() == 0) {
            std::this_thread::yield();
        }
        std::ofstream(release).flush();
        const auto result = run.get();
        EXPECT_EQ(result.stdoutText.substr(result.stdoutText.find('\n') + 1), "finished\n");
        EXPECT_TRUE(result.cuts.empty());
    }
}

TEST(RootScriptRunnerLimits, EachEntryGetsItsStepBudgetForItsLaterByteCount) {
    const auto limits = PrivilegedSwap::stepLimits(
        {PrivilegedSwapWire::pkg(
             {"com.example.P", "/tmp/p.pkg", std::string(64, 'a'), std::nullopt, 2'000'000'000}),
         PrivilegedSwapWire::pkg(
             {"com.example.P", "/tmp/p.pkg", std::string(64, 'a'), std::nullopt, std::nullopt}),
         PrivilegedSwapWire::pkg(
             {"com.example.Q", "/tmp/q.pkg", std::string(64, 'a'), std::nullopt, 1'000'000'000})});
    EXPECT_EQ(limits("com.example.P", RootStep::checkPackage), 240.0);
    EXPECT_EQ(limits("com.example.Q", RootStep::checkPackage), 420.0);
    EXPECT_EQ(limits("com.example.Q", RootStep::verifyStage), 630.0);
    EXPECT_FALSE(limits("com.example.R", RootStep::checkPackage).has_value());
}

}  // namespace
}  // namespace quellmark
