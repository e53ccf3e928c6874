// The system update checker over a scripted run and a manual clock, and over the fake tool.

#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/security/system/SystemUpdateChecker.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using StateCase = SystemUpdateState::Case;

constexpr const char* kOneUpdateListing =
    "Software Update found the following new or updated software:\n"
    "* Label: macOS_Sonoma_14.5-23F79\n"
    "\tTitle: macOS Sonoma 14.5, Version: 14.5, Size: 1048576KiB, Recommended: YES,\n";

// Answers runs from a queue (the last answer repeats until a new one is scripted), counts them
// and can hold them.
class ScriptedSoftwareUpdate {
  public:
    using Answer = std::function<ToolOutcome()>;
    void then(Answer answer) {
        std::lock_guard lock(mutex_);
        if (repeating_)
            answers_.clear();  // a new script replaces an answer already given
        repeating_ = false;
        answers_.push_back(std::move(answer));
    }
    void thenExit(int status, std::string out, std::string err = {}) {
        then([=] { return ToolOutcome(CommandResult(status, out, err, 262'144)); });
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void waitForRuns(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return runs_ >= count; });
    }
    int runs() {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    SystemUpdateChecker::Run runner() {
        return [this] {
            Answer answer;
            {
                std::unique_lock lock(mutex_);
                ++runs_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return !held_; });
                answer = answers_.front();
                if (answers_.size() > 1)
                    answers_.pop_front();
                else
                    repeating_ = true;
            }
            return answer();
        };
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Answer> answers_;
    bool held_ = false;
    bool repeating_ = false;  // the one answer left has been given at least once
    int runs_ = 0;
};

struct CheckerFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    ScriptedSoftwareUpdate tool;
    SystemUpdateChecker checker{tool.runner(), clock, 14};
};

TEST_F(CheckerFixture, KeepsASuccessForAnHourAndAFailureForTenMinutes) {
    tool.thenExit(0, kOneUpdateListing);
    const Date first = clock->now();
    const auto state = checker.check(false);
    EXPECT_EQ(state.which(), StateCase::current);
    ASSERT_EQ(state.updates().size(), 1u);
    EXPECT_EQ(state.checkedAt(), first);

    clock->advance(3'599s);
    EXPECT_EQ(checker.check(false), state);
    EXPECT_EQ(tool.runs(), 1);
    EXPECT_EQ(checker.check(true).checkedAt(), clock->now());  // forced
    EXPECT_EQ(tool.runs(), 2);
    clock->advance(3'600s);
    tool.thenExit(1, "", "softwareupdate: an error\n");
    const auto failed = checker.check(false);
    EXPECT_EQ(tool.runs(), 3);
    EXPECT_EQ(failed.which(), StateCase::failed);
    EXPECT_EQ(failed.failureReason(), "Software Update ended with code 1.");
    EXPECT_EQ(failed.updates(), state.updates());  // the last good list, with its date
    EXPECT_EQ(failed.checkedAt(), clock->now() - 3'600s);

    clock->advance(599s);
    EXPECT_EQ(checker.check(false), failed);
    EXPECT_EQ(tool.runs(), 3);
    clock->advance(1s);
    const auto again = checker.check(false);
    EXPECT_EQ(tool.runs(), 4);
    EXPECT_EQ(again.updates(), state.updates());  // a second failure keeps both
    EXPECT_EQ(again.checkedAt(), failed.checkedAt());

    // Forgetting the times runs the tool at once.
    checker.expire();
    checker.check(false);
    EXPECT_EQ(tool.runs(), 5);
}

TEST_F(CheckerFixture, NothingAvailableIsASuccessWhateverTheExitStatus) {
    tool.thenExit(1, "Software Update Tool\n", "No new software available.\n");
    const auto state = checker.check(false);
    EXPECT_EQ(state, SystemUpdateState::current({}, clock->now()));
    tool.thenExit(0, "");
    EXPECT_EQ(checker.check(true), SystemUpdateState::current({}, clock->now()));
}

TEST_F(CheckerFixture, ReasonsForRunsThatCouldNotBeRead) {
    tool.then([]() -> ToolOutcome { throw CommandExecutionError::timedOut(); });
    tool.then([]() -> ToolOutcome {
        return ToolNotAvailable{MacTool::softwareupdate, "/usr/sbin/softwareupdate"};
    });
    tool.then([]() -> ToolOutcome { throw std::runtime_error("no such file"); });
    EXPECT_EQ(checker.check(true).failureReason(), CommandExecutionError::timedOut().what());
    EXPECT_EQ(checker.check(true).failureReason(),
              "Software Update could not be asked: softwareupdate is not available on this "
              "system.");
    EXPECT_EQ(checker.check(true).failureReason(),
              "Software Update could not be asked: no such file");
    EXPECT_EQ(checker.state().updates(), std::vector<SystemUpdate>{});
    EXPECT_EQ(checker.state().checkedAt(), std::nullopt);
}

TEST_F(CheckerFixture, ConcurrentChecksShareOneRunEvenWhenForced) {
    tool.thenExit(0, kOneUpdateListing);
    tool.hold();
    auto starter = std::async(std::launch::async, [&] { return checker.check(false); });
    tool.waitForRuns(1);
    auto forced = std::async(std::launch::async, [&] { return checker.check(true); });
    auto plain = std::async(std::launch::async, [&] { return checker.check(false); });
    while (checker.joiningChecks() < 2)
        std::this_thread::yield();
    tool.release();
    const auto state = starter.get();
    EXPECT_EQ(forced.get(), state);
    EXPECT_EQ(plain.get(), state);
    EXPECT_EQ(tool.runs(), 1);
}

TEST_F(CheckerFixture, ExpiringDuringARunKeepsItsAnswerButNotItsFreshness) {
    tool.thenExit(0, kOneUpdateListing);
    tool.hold();
    auto starter = std::async(std::launch::async, [&] { return checker.check(false); });
    tool.waitForRuns(1);
    checker.expire();
    tool.release();
    EXPECT_EQ(starter.get().which(), StateCase::current);
    EXPECT_EQ(checker.state().updates().size(), 1u);
    checker.check(false);  // the run under way no longer counts as fresh
    EXPECT_EQ(tool.runs(), 2);
    checker.check(false);
    EXPECT_EQ(tool.runs(), 2);
}

TEST_F(CheckerFixture, CheckingSwitchedOffForgetsEverything) {
    tool.thenExit(0, kOneUpdateListing);
    checker.check(false, SystemUpdateChoices{});
    EXPECT_EQ(checker.check(false, SystemUpdateChoices{false, true}), SystemUpdateState::unknown());
    EXPECT_EQ(checker.state(), SystemUpdateState::unknown());
    EXPECT_EQ(tool.runs(), 1);
    // Back on: the tool runs although the success is not an hour old.
    EXPECT_EQ(checker.check(false, SystemUpdateChoices{}).which(), StateCase::current);
    EXPECT_EQ(tool.runs(), 2);
}

TEST(SystemUpdateTool, TheCheckerRunsTheToolAtItsPlaceOnly) {
    testing::TempDir dir;
    testing::FakeMacTools mac(dir.path());
    mac.systemUpdates({{.label = "macOS Sonoma 14.5-23F79",
                        .title = "macOS Sonoma 14.5",
                        .version = "14.5",
                        .sizeKiB = 1'048'576,
                        .recommended = true,
                        .action = "restart"},
                       {.label = "$(reboot)", .title = "Odd", .version = "1"}});
    const MacTools tools = mac.tools();
    SystemUpdateChecker checker([&] { return SystemUpdateChecker::runList(tools); }, nullptr, 14);
    const auto state = checker.check(false);
    ASSERT_EQ(state.which(), StateCase::current);
    ASSERT_EQ(state.updates().size(), 2u);
    EXPECT_EQ(state.updates()[0].label, "macOS Sonoma 14.5-23F79");
    EXPECT_EQ(state.updates()[1].label, "$(reboot)");  // kept as text; a command quotes it
    EXPECT_EQ(state.updates()[0].sizeBytes, 1'073'741'824);
    EXPECT_TRUE(state.updates()[0].needsRestart);
    EXPECT_EQ(mac.calls(MacTool::softwareupdate),
              (std::vector<std::vector<std::string>>{{"--list"}}));

    mac.remove(MacTool::softwareupdate);
    const auto absent = checker.check(true);
    EXPECT_EQ(absent.which(), StateCase::failed);
    EXPECT_NE(absent.failureReason()->find("not available"), std::string::npos);
    EXPECT_EQ(absent.updates(), state.updates());
}

}  // namespace
}  // namespace quellmark
