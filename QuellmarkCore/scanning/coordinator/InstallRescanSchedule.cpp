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
    return AppUpdateState::plain(kind).isActive();
}

bool InstallRescanSchedule::engineWorking(const AppUpdateStates& states) {
    return std::any_of(states.begin(), states.end(),
                       [](const auto& entry) { return isWorking(entry.second.kind); });
}

}  // namespace quellmark
