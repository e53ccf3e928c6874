#include "QuellmarkCore/schedules/unattended/SecurityAutomaticInstall.hpp"

namespace quellmark::SecurityAutomaticInstall {

std::optional<Reason> reason(const AvailableUpdate& update, AutomaticInstallScope scope,
                             const SecurityResults& results) {
    const SecurityReport* report = results.reportFor(update.app.id);
    if (report != nullptr && report->holdsAutomaticInstall()) {
        return Reason::developerChanged;
    }
    if (scope != AutomaticInstallScope::securityUpdatesOnly) {
        return std::nullopt;
    }
    if (report == nullptr || !report->isSecurityUpdate(update)) {
        return Reason::notASecurityUpdate;
    }
    return std::nullopt;
}

bool allows(const AvailableUpdate& update, AutomaticInstallScope scope,
            const SecurityResults& results) {
    return !reason(update, scope, results).has_value();
}

std::vector<AvailableUpdate> filter(const std::vector<AvailableUpdate>& updates,
                                    AutomaticInstallScope scope, const SecurityResults& results) {
    std::vector<AvailableUpdate> allowed;
    for (const AvailableUpdate& update : updates) {
        if (allows(update, scope, results)) {
            allowed.push_back(update);
        }
    }
    return allowed;
}

}  // namespace quellmark::SecurityAutomaticInstall
