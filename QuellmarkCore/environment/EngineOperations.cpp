#include "QuellmarkCore/environment/EngineOperations.hpp"

#include <chrono>

#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

namespace quellmark::engine_operations {

bool quitApplication(std::string_view bundleID, bool force, Clock& clock, std::stop_token stop) {
    for (const auto& instance : running_applications::withBundleIdentifier(bundleID)) {
        const auto sent = force ? running_applications::forceQuit(instance)
                                : running_applications::quit(instance);
        if (sent == QuitSignal::refused) {
            Log::engine().notice("{} (pid {}) may not be signalled", bundleID, instance.pid);
        }
    }
    const auto pause = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(kQuitCheckSeconds));
    for (int check = 0; check < kQuitChecks; ++check) {
        if (running_applications::withBundleIdentifier(bundleID).empty()) {
            return true;
        }
        if (!clock.sleepFor(pause, stop)) {
            return false;
        }
    }
    return running_applications::withBundleIdentifier(bundleID).empty();
}

std::vector<std::int32_t> processes(std::string_view bundleID) {
    std::vector<std::int32_t> pids;
    for (const auto& instance : running_applications::withBundleIdentifier(bundleID)) {
        pids.push_back(static_cast<std::int32_t>(instance.pid));
    }
    return pids;
}

std::optional<UnattendedRunPolicy::StartRefusal> scheduledStartRefusal(
    const UpdatePreferences& preferences, Date now, const Calendar& calendar) {
    // No reader of the machine's state exists here yet: an unknown state refuses, visibly.
    const std::optional<MachineState> machine;
    auto refused = UnattendedRunPolicy::startRefusal(preferences, machine, now, calendar);
    if (refused && refused->kind == UnattendedRunPolicy::StartRefusal::Kind::machineUnread) {
        Log::engine().error("an unattended start was refused: the battery, power mode and "
                            "network cannot be read on this system yet");
    }
    return refused;
}

std::optional<KeptDownloadOutcome> keepDownload(const UpdatePreferences& preferences) {
    if (!preferences.keepDownloads) {
        return std::nullopt;
    }
    Log::engine().error("keeping downloads is switched on, but it is not available on this "
                        "system yet");
    KeptDownloadOutcome outcome;
    outcome.kind = KeptDownloadOutcome::Kind::failed;
    outcome.reason = tr("keeping downloads is not available on this system yet");
    return outcome;
}

}  // namespace quellmark::engine_operations
