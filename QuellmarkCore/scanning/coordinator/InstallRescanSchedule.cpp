#include "QuellmarkCore/scanning/coordinator/InstallRescanSchedule.hpp"

#include <algorithm>
#include <utility>

namespace quellmark {

void InstallRescanSchedule::landed(TimePoint at, const std::set<std::string>& ids) {
    lastLanding = at;
    touched.insert(ids.begin(), ids.end());
}

InstallRescanSchedule::Step InstallRescanSchedule::step(TimePoint now, bool engineWorking) const {
    if (!lastLanding) {
        return Nothing{};
    }
    const Seconds elapsed = now - *lastLanding;
    if (quietSeconds > elapsed) {
        return Wait{quietSeconds - elapsed};
    }
    if (engineWorking) {
        return Wait{lookAgainSeconds};
    }
    return Start{};
}

std::set<std::string> InstallRescanSchedule::started() {
    lastLanding.reset();
    return std::exchange(touched, {});
}

bool InstallRescanSchedule::isWorking(AppUpdateState::Kind kind) {
    using Kind = AppUpdateState::Kind;
    switch (kind) {
        case Kind::queued:
        case Kind::downloading:
        case Kind::verifying:
        case Kind::readyToInstall:
        case Kind::waitingForCompanions:
        case Kind::waitingForPassword:
        case Kind::installing:
        case Kind::installingStoppable:
        case Kind::finishingSwap:
            return true;
        case Kind::waitingOnDecision:
        case Kind::waitingOnIdentifierDecision:
        case Kind::queuedForReview:
        case Kind::installed:
        case Kind::installedUnchanged:
        case Kind::skipped:
        case Kind::failed:
        case Kind::waitingOnInstaller:
        case Kind::waitingOnHandoffApproval:
        case Kind::cancelled:
            return false;
    }
    return false;
}

bool InstallRescanSchedule::engineWorking(const AppUpdateStates& states) {
    return std::any_of(states.begin(), states.end(),
                       [](const auto& entry) { return isWorking(entry.second.kind); });
}

}  // namespace quellmark
