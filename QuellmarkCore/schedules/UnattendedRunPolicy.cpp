#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/schedules/QuietHours.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

namespace UnattendedRunPolicy {

std::string Refusal::skippedLine() const {
    switch (kind) {
        case Kind::battery:
            return wording::filled("Skipped the automatic run on battery at %lld%", {percent});
        case Kind::quietHours:
            return tr("Skipped the automatic run during quiet hours");
        case Kind::lowPowerMode:
            return tr("Skipped the automatic run in Low Power Mode");
        case Kind::constrainedNetwork:
            return tr("Skipped the automatic run on a limited connection");
    }
    return {};
}

std::string StartRefusal::skippedReason() const {
    switch (kind) {
        case Kind::switchedOff:
            return tr("Not started: automatic updates were switched off");
        case Kind::securityPolicy:
            return tr("Not started: security rules no longer allow this update");
        case Kind::machineUnread:
            return tr(
                "Not started: Quellmark cannot check the battery, power mode and network "
                "here yet");
        case Kind::machine:
            break;
    }
    switch (machineRefusal.kind) {
        case Refusal::Kind::battery:
            return wording::filled("Not started: on battery at %lld%", {machineRefusal.percent});
        case Refusal::Kind::quietHours:
            return tr("Not started: quiet hours began");
        case Refusal::Kind::lowPowerMode:
            return tr("Not started: Low Power Mode is on");
        case Refusal::Kind::constrainedNetwork:
            return tr("Not started: on a limited connection");
    }
    return {};
}

std::optional<Refusal> refusal(const MachineState& machine, bool quiet, std::int64_t batteryFloor) {
    if (quiet) {
        return Refusal::quietHours();
    }
    if (machine.onBattery && machine.batteryPercent && *machine.batteryPercent < batteryFloor) {
        return Refusal::battery(*machine.batteryPercent);
    }
    if (machine.lowPowerMode) {
        return Refusal::lowPowerMode();
    }
    if (machine.constrainedNetwork) {
        return Refusal::constrainedNetwork();
    }
    return std::nullopt;
}

std::optional<StartRefusal> startRefusal(const UpdatePreferences& preferences,
                                         const MachineState& machine, Date date,
                                         const Calendar& calendar) {
    if (!preferences.autoInstallEnabled) {
        return StartRefusal::switchedOff();
    }
    const bool quiet = QuietHours::isQuiet(preferences, date, calendar);
    if (const auto refused = refusal(machine, quiet, kBatteryFloor)) {
        return StartRefusal::machine(*refused);
    }
    return std::nullopt;
}

std::optional<StartRefusal> startRefusal(const UpdatePreferences& preferences,
                                         const std::optional<MachineState>& machine, Date date,
                                         const Calendar& calendar) {
    if (machine) {
        return startRefusal(preferences, *machine, date, calendar);
    }
    if (auto refused = startRefusal(preferences, MachineState::unremarkable(), date, calendar)) {
        return refused;
    }
    return StartRefusal::machineUnread();
}

}  // namespace UnattendedRunPolicy

std::optional<std::string> UnattendedRunReach::note(bool autoInstall, bool foregroundOnly,
                                                    bool opensAtLogin) {
    if (!autoInstall) {
        return std::nullopt;
    }
    if (foregroundOnly) {
        return tr(
            "Run only while Quellmark is open is on, so automatic updates happen only while "
            "its window is open.");
    }
    if (opensAtLogin) {
        return std::nullopt;
    }
    return tr(
        "Quellmark does not open at login, so after a restart nothing installs "
        "automatically until you open it.");
}

UnattendedRunSwitch::Turn UnattendedRunSwitch::turn(bool switchOn,
                                                    std::optional<bool> runningCheckReadSwitch) {
    if (!switchOn) {
        return Turn::dropped;
    }
    if (!runningCheckReadSwitch) {
        return Turn::runNow;
    }
    return *runningCheckReadSwitch ? Turn::coveredByTheRunningCheck
                                   : Turn::owedUntilTheRunningCheckEnds;
}

bool UnattendedRunSwitch::runsOwedCheck(bool owed, bool switchOn) {
    return owed && switchOn;
}

UnattendedRunSwitch::Response UnattendedRunSwitch::response(std::optional<bool> previous,
                                                            bool current) {
    if (!previous || *previous == current) {
        return Response::nothing;
    }
    return current ? Response::checkSoon : Response::cancelSoonCheck;
}

std::optional<UnattendedRunGate::RunID> UnattendedRunGate::begin() {
    if (owner_) {
        return std::nullopt;
    }
    owner_ = Uuid::random();
    return owner_;
}

bool UnattendedRunGate::end(const RunID& id) {
    if (!owner_ || *owner_ != id) {
        return false;
    }
    owner_.reset();
    const bool owed = owesARun_;
    owesARun_ = false;
    return owed;
}

UnattendedRunOrigin owedOrigin(std::optional<UnattendedRunOrigin> owed,
                               UnattendedRunOrigin meeting) {
    if (!owed || *owed == UnattendedRunOrigin::retry) {
        return meeting;
    }
    return meeting == UnattendedRunOrigin::personAsked ? meeting : *owed;
}

std::optional<UnattendedRunRetry> UnattendedRunRetry::arm(
    const std::optional<UnattendedRunPolicy::Refusal>& after, UnattendedRunOrigin origin,
    bool wouldHaveRun) {
    if (!after || !wouldHaveRun || origin == UnattendedRunOrigin::retry) {
        return std::nullopt;
    }
    return UnattendedRunRetry{*after};
}

}  // namespace quellmark
