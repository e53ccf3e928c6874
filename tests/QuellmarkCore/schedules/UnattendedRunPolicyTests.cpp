#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using UnattendedRunPolicy::Refusal;
using UnattendedRunPolicy::StartRefusal;

MachineState onBattery(std::optional<std::int64_t> percent, bool lowPower = false) {
    return {.onBattery = true,
            .batteryPercent = percent,
            .lowPowerMode = lowPower,
            .constrainedNetwork = false};
}

TEST(UnattendedRunGate, OneHolderAndOneOwedRun) {
    UnattendedRunGate gate;
    const auto first = gate.begin();
    ASSERT_TRUE(first);
    EXPECT_FALSE(gate.begin());
    gate.owe();
    gate.owe();
    EXPECT_FALSE(gate.end(Uuid::random()));  // not the holder: nothing changes
    EXPECT_TRUE(gate.owesARun());
    EXPECT_TRUE(gate.end(*first));
    EXPECT_FALSE(gate.owesARun());
    EXPECT_FALSE(gate.end(*first));
    const auto second = gate.begin();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_FALSE(gate.end(*second));
}

TEST(UnattendedRunPolicy, MachineRefusalsInOrder) {
    const struct {
        MachineState machine;
        bool quiet;
        std::optional<Refusal> expected;
    } cases[] = {
        {onBattery(19), false, Refusal::battery(19)},
        {onBattery(20), false, std::nullopt},
        {onBattery(19), true, Refusal::quietHours()},
        {onBattery(5, true), false, Refusal::battery(5)},
        {onBattery(std::nullopt, false), false, std::nullopt},
        {onBattery(std::nullopt, true), false, Refusal::lowPowerMode()},
        {{.constrainedNetwork = true}, false, Refusal::constrainedNetwork()},
        {MachineState::unremarkable(), false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnattendedRunPolicy::refusal(c.machine, c.quiet), c.expected);
    }
}

TEST(UnattendedRunPolicy, StartRefusalsAndTheirWords) {
    const Calendar utc = Calendar::inZone("UTC");
    const Date night = dates::parseIso8601("2026-06-01T23:00:00Z").value();
    const Date noon = dates::parseIso8601("2026-06-01T12:00:00Z").value();
    UpdatePreferences preferences;
    preferences.quietHoursEnabled = true;
    preferences.quietHoursStart = 22;
    preferences.quietHoursEnd = 7;

    // Switched off wins over quiet hours and a low battery.
    EXPECT_EQ(UnattendedRunPolicy::startRefusal(preferences, onBattery(3), night, utc),
              StartRefusal::switchedOff());
    preferences.autoInstallEnabled = true;
    EXPECT_EQ(UnattendedRunPolicy::startRefusal(preferences, onBattery(3), night, utc),
              StartRefusal::machine(Refusal::quietHours()));
    EXPECT_EQ(UnattendedRunPolicy::startRefusal(preferences, MachineState{}, noon, utc),
              std::nullopt);
    // An unknown state of the Mac refuses, after the switch and quiet hours.
    const std::optional<MachineState> unknown;
    EXPECT_EQ(UnattendedRunPolicy::startRefusal(preferences, unknown, night, utc),
              StartRefusal::machine(Refusal::quietHours()));
    EXPECT_EQ(UnattendedRunPolicy::startRefusal(preferences, unknown, noon, utc),
              StartRefusal::machineUnread());

    EXPECT_EQ(Refusal::battery(19).skippedLine(), "Skipped the automatic run on battery at 19%");
    EXPECT_EQ(StartRefusal::machine(Refusal::battery(7)).skippedReason(),
              "Not started: on battery at 7%");
    EXPECT_EQ(StartRefusal::machine(Refusal::quietHours()).skippedReason(),
              "Not started: quiet hours began");
    EXPECT_EQ(StartRefusal::securityPolicy().skippedReason(),
              "Not started: security rules no longer allow this update");
    EXPECT_NE(Refusal::battery(19), Refusal::battery(20));
}

TEST(UnattendedRunPolicy, ReachNoteAndTheSwitch) {
    EXPECT_FALSE(UnattendedRunReach::note(false, true, false));
    EXPECT_EQ(UnattendedRunReach::note(true, true, true),
              "Run only while Quellmark is open is on, so automatic updates happen only while "
              "its window is open.");
    EXPECT_FALSE(UnattendedRunReach::note(true, false, true));
    EXPECT_TRUE(UnattendedRunReach::note(true, false, false));

    using UnattendedRunSwitch::Response;
    using UnattendedRunSwitch::Turn;
    EXPECT_EQ(UnattendedRunSwitch::turn(false, true), Turn::dropped);
    EXPECT_EQ(UnattendedRunSwitch::turn(true, std::nullopt), Turn::runNow);
    EXPECT_EQ(UnattendedRunSwitch::turn(true, true), Turn::coveredByTheRunningCheck);
    EXPECT_EQ(UnattendedRunSwitch::turn(true, false), Turn::owedUntilTheRunningCheckEnds);
    EXPECT_TRUE(UnattendedRunSwitch::runsOwedCheck(true, true));
    EXPECT_FALSE(UnattendedRunSwitch::runsOwedCheck(true, false));
    EXPECT_EQ(UnattendedRunSwitch::response(std::nullopt, true), Response::nothing);
    EXPECT_EQ(UnattendedRunSwitch::response(true, true), Response::nothing);
    EXPECT_EQ(UnattendedRunSwitch::response(false, true), Response::checkSoon);
    EXPECT_EQ(UnattendedRunSwitch::response(true, false), Response::cancelSoonCheck);
}

TEST(UnattendedRunPolicy, OwedOriginAndRetry) {
    using O = UnattendedRunOrigin;
    EXPECT_EQ(owedOrigin(std::nullopt, O::afterWake), O::afterWake);
    EXPECT_EQ(owedOrigin(O::scheduler, O::afterWake), O::scheduler);
    EXPECT_EQ(owedOrigin(O::scheduler, O::personAsked), O::personAsked);
    EXPECT_EQ(owedOrigin(O::retry, O::appQuit), O::appQuit);

    EXPECT_EQ(UnattendedRunRetry::arm(Refusal::battery(10), O::scheduler, true),
              UnattendedRunRetry{Refusal::battery(10)});
    EXPECT_FALSE(UnattendedRunRetry::arm(Refusal::battery(10), O::retry, true));
    EXPECT_FALSE(UnattendedRunRetry::arm(Refusal::battery(10), O::scheduler, false));
    EXPECT_FALSE(UnattendedRunRetry::arm(std::nullopt, O::scheduler, true));
    const UnattendedRunRetry retry{Refusal::quietHours()};
    EXPECT_FALSE(retry.isDue(Refusal::battery(3)));
    EXPECT_TRUE(retry.isDue(std::nullopt));
}

}  // namespace
}  // namespace quellmark
