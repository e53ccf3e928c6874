#include "QuellmarkCore/privileged/InstallerResetRun.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {
namespace {

// Scripted answers of the client and the component, and what the reset did with them.
struct ResetScript {
    bool ready = true;
    InstallerAddOutcome outcome = InstallerAddOutcome::added();
    bool stable = true;
    bool readyAfter = true;
    int repairs = 0;
    std::vector<InstallerHearing> heard;

    InstallerResetSteps steps() {
        return {
            .isReady = [this] { return ready; },
            .repair =
                [this] {
                    ++repairs;
                    return outcome;
                },
            .hear = [this](InstallerHearing hearing) { heard.push_back(hearing); },
            .hasStableIdentity = [this] { return stable; },
            .isReadyOrOutdated = [this] { return readyAfter; },
            .runningBuild = [] { return std::string("412"); },
        };
    }
};

class InstallerResetRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setSink([this](const std::string&, LogLevel, const std::string& message) {
            std::lock_guard lock(logMutex);
            logged.push_back(message);
        });
    }
    void TearDown() override { Log::setSink({}); }

    std::mutex logMutex;
    std::vector<std::string> logged;
};

TEST_F(InstallerResetRunTest, EndingFollowsTheRepairAndTheStateItLeft) {
    struct Case {
        std::string name;
        bool ready;
        InstallerAddOutcome outcome;
        bool stable;
        bool readyAfter;
        InstallerReset::Ending ending;
        int repairs;
        bool heardNotAsked;
        std::string log;
    };
    const auto failed = InstallerReset::Ending::failed;
    const auto tryAgain = InstallerReset::Ending::tryAgain;
    const std::vector<Case> cases = {
        {"not set up", false, InstallerAddOutcome::added(), true, true, failed, 0, false,
         "installer not reset: it was not set up and working when asked"},
        {"repaired", true, InstallerAddOutcome::added(), true, true, tryAgain, 1, false,
         "installer reset by a person; launchd starts build 412 on the next connection"},
        {"cancelled but still ready", true, InstallerAddOutcome::cancelled(), true, true, tryAgain,
         1, true, "installer reset by a person; launchd starts build 412 on the next connection"},
        {"cancelled and broken", true, InstallerAddOutcome::cancelled(), true, false, failed, 1,
         true, "installer reset: it did not come back ready"},
        {"failed", true, InstallerAddOutcome::failed("the download did not finish", true), true,
         false, failed, 1, true, "installer reset: it did not come back ready"},
        {"unsigned build", true, InstallerAddOutcome::added(), false, true, failed, 1, false,
         "installer reset: it did not come back ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        ResetScript script;
        script.ready = c.ready;
        script.outcome = c.outcome;
        script.stable = c.stable;
        script.readyAfter = c.readyAfter;
        InstallerResetRun run(script.steps());
        EXPECT_EQ(run.resetForPerson().get(), c.ending);
        EXPECT_EQ(script.repairs, c.repairs);
        EXPECT_EQ(script.heard, c.heardNotAsked ? std::vector{InstallerHearing::notAsked}
                                                : std::vector<InstallerHearing>{});
        EXPECT_THAT(logged, ::testing::ElementsAre(c.log));
    }
}

TEST_F(InstallerResetRunTest, AStepThatThrowsEndsAsFailed) {
    ResetScript script;
    auto steps = script.steps();
    steps.repair = []() -> InstallerAddOutcome { throw std::runtime_error("no package"); };
    InstallerResetRun run(std::move(steps));
    EXPECT_EQ(run.reset(), InstallerReset::Ending::failed);
}

TEST_F(InstallerResetRunTest, EntryPointsWaitUntilTheResetHasEnded) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::mutex orderMutex;
    std::vector<std::string> order;
    ResetScript script;
    auto steps = script.steps();
    steps.repair = [&] {
        entered.set_value();
        released.wait();
        std::lock_guard lock(orderMutex);
        order.push_back("repair ended");
        return InstallerAddOutcome::added();
    };
    InstallerResetRun run(std::move(steps));
    auto ending = run.resetForPerson();
    entered.get_future().wait();
    std::thread probe([&] {
        run.waitForReset();
        std::lock_guard lock(orderMutex);
        order.push_back("probe began");
    });
    release.set_value();
    probe.join();
    EXPECT_EQ(ending.get(), InstallerReset::Ending::tryAgain);
    EXPECT_EQ(order, (std::vector<std::string>{"repair ended", "probe began"}));
}

}  // namespace
}  // namespace quellmark
