#include "QuellmarkCore/viewmodels/OpenApp.hpp"

#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

#include <algorithm>

namespace quellmark {

OpenApp::Availability OpenApp::availability(const std::optional<AppUpdateState>& state,
                                            const std::optional<UpdateRunDiagnostic>& diagnostic,
                                            bool runByHomebrew) {
    if (!state) {
        return Availability::available;
    }
    // A queued update does not hold the application yet, unless Homebrew runs it.
    if (state->kind == AppUpdateState::Kind::queued) {
        return runByHomebrew ? Availability::beingUpdated : Availability::available;
    }
    if (state->isActive()) {
        return Availability::beingUpdated;
    }
    // The App Store or Microsoft AutoUpdate may still be installing after the engine is done.
    return state->isRunningInStore(diagnostic) || state->isRunningWithMicrosoft(diagnostic)
               ? Availability::beingUpdated
               : Availability::available;
}

OpenApp::Outcome OpenApp::primaryAction(
    const std::set<std::string>& ids, Trigger trigger,
    const std::function<Availability(const std::string&)>& availability) {
    if (trigger != Trigger::doubleClick || ids.empty()) {
        return Outcome::ignore();
    }
    if (ids.size() > 1) {
        return Outcome::refuse();
    }
    const std::string& id = *ids.begin();
    return availability(id) == Availability::available ? Outcome::open(id) : Outcome::refuse();
}

bool OpenApp::rowButtonOpensApp(const ScanResult::StoredStatus& status, bool ignored) {
    using Kind = ScanResult::StoredStatus::Kind;
    if (ignored) {
        return false;
    }
    if (status.update) {
        return ManagedRowAction::opensItself(*status.update);
    }
    switch (status.kind) {
        case Kind::managed:
            return ManagedRowAction::opensApp(status);
        case Kind::selfUpdating:
        case Kind::uncovered:
            return true;
        case Kind::checkFailed:
            return !status.vendorPage;
        case Kind::upToDate:
        case Kind::updateAvailable:
            break;
    }
    return false;
}

bool OpenWindowClock::holdExpired(const std::map<std::string, UpdateHold>& holds, Date after,
                                  Date upTo) {
    return std::any_of(holds.begin(), holds.end(), [&](const auto& entry) {
        const auto& until = entry.second.snoozeUntil;
        return until && after < *until && *until <= upTo;
    });
}

}  // namespace quellmark
