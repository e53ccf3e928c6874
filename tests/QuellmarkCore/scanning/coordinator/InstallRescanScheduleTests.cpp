#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/InstallRescanSchedule.hpp"
#include "RescanTesting.hpp"

namespace quellmark {
namespace {

using Schedule = InstallRescanSchedule;
using StateKind = AppUpdateState::Kind;
using testing::steadyAt;
using namespace std::chrono_literals;

TEST(InstallRescanSchedule, StepsAfterOneLanding) {
    struct Row {
        const char* name;
        double secondsAfterLanding;
        bool engineWorking;
        Schedule::Step expected;
    };
    const std::vector<Row> rows{
        {"just landed", 0, false, Schedule::Wait{2.5s}},
        {"one second in", 1, false, Schedule::Wait{1.5s}},
        {"one second in, engine working", 1, true, Schedule::Wait{1.5s}},
        {"exactly quiet, idle", 2.5, false, Schedule::Start{}},
        {"exactly quiet, working", 2.5, true, Schedule::Wait{2.5s}},
        {"long after, working", 600, true, Schedule::Wait{2.5s}},
        {"long after, idle", 600, false, Schedule::Start{}},
        {"clock set back", -3, false, Schedule::Wait{5.5s}},
    };
    for (const auto& row : rows) {
        Schedule schedule;
        schedule.landed(steadyAt(100), {"org.example.editor"});
        const Schedule before = schedule;
        EXPECT_EQ(schedule.step(steadyAt(100 + row.secondsAfterLanding), row.engineWorking),
                  row.expected)
            << row.name;
        EXPECT_EQ(schedule, before) << row.name << ": asking changes nothing";
    }
}

TEST(InstallRescanSchedule, NothingWithoutALanding) {
    const Schedule schedule;
    EXPECT_EQ(schedule.step(steadyAt(0), false), Schedule::Step{Schedule::Nothing{}});
    EXPECT_EQ(schedule.step(steadyAt(0), true), Schedule::Step{Schedule::Nothing{}});
}

TEST(InstallRescanSchedule, LandingsRestartTheQuietAndCollectUntilStarted) {
    Schedule schedule;
    schedule.landed(steadyAt(10), {"a", "b"});
    schedule.landed(steadyAt(12), {"b", "c"});
    EXPECT_EQ(schedule.step(steadyAt(13), false), Schedule::Step{Schedule::Wait{1.5s}})
        << "the quiet period counts from the latest landing";
    EXPECT_EQ(schedule.step(steadyAt(14.5), false), Schedule::Step{Schedule::Start{}});

    EXPECT_EQ(schedule.started(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(schedule, Schedule{});
    EXPECT_EQ(schedule.step(steadyAt(100), false), Schedule::Step{Schedule::Nothing{}});

    schedule.landed(steadyAt(200), {"d"});
    EXPECT_EQ(schedule.step(steadyAt(203), false), Schedule::Step{Schedule::Start{}});
    EXPECT_EQ(schedule.started(), (std::set<std::string>{"d"})) << "a new schedule, its own ids";
}

TEST(InstallRescanSchedule, WorkingEngineStates) {
    const std::vector<StateKind> working{
        StateKind::queued,         StateKind::downloading,          StateKind::verifying,
        StateKind::readyToInstall, StateKind::waitingForCompanions, StateKind::waitingForPassword,
        StateKind::installing,     StateKind::installingStoppable,  StateKind::finishingSwap};
    const std::vector<StateKind> idle{StateKind::waitingOnDecision,
                                      StateKind::waitingOnIdentifierDecision,
                                      StateKind::queuedForReview,
                                      StateKind::installed,
                                      StateKind::installedUnchanged,
                                      StateKind::skipped,
                                      StateKind::failed,
                                      StateKind::waitingOnInstaller,
                                      StateKind::waitingOnHandoffApproval,
                                      StateKind::cancelled};
    ASSERT_EQ(working.size() + idle.size(), static_cast<std::size_t>(StateKind::cancelled) + 1)
        << "every state is classified";

    const AppUpdateStates waitingOnOthers{{"a", {StateKind::waitingOnInstaller}},
                                          {"b", {StateKind::failed}}};
    EXPECT_FALSE(Schedule::engineWorking({}));
    EXPECT_FALSE(Schedule::engineWorking(waitingOnOthers));
    for (const StateKind kind : working) {
        AppUpdateStates states = waitingOnOthers;
        states["c"] = {kind};
        EXPECT_TRUE(Schedule::engineWorking(states)) << static_cast<int>(kind);
    }
    for (const StateKind kind : idle) {
        EXPECT_FALSE(Schedule::engineWorking({{"c", {kind}}})) << static_cast<int>(kind);
    }
}

}  // namespace
}  // namespace quellmark
