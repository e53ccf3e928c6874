#include "QuellmarkCore/history/InstallsUnderway.hpp"

#include <utility>

#include "QuellmarkCore/models/VersionNaming.hpp"

namespace quellmark {

void InstallsUnderway::update(AppUpdateStates states) {
    std::lock_guard guard(lock_);
    states_ = std::move(states);
}

std::set<std::string> InstallsUnderway::inFlight() const {
    std::lock_guard guard(lock_);
    std::set<std::string> ids;
    for (const auto& [id, state] : states_) {
        if (!state.isTerminal()) {
            ids.insert(id);
        }
    }
    return ids;
}

bool InstallsUnderway::claims(const InstalledApp& app) const {
    std::lock_guard guard(lock_);
    const auto found = states_.find(app.id);
    if (found == states_.end()) {
        return false;
    }
    const AppUpdateState& state = found->second;
    switch (state.kind) {
    case AppUpdateState::Kind::installed:
    case AppUpdateState::Kind::installedUnchanged:
        return VersionNaming::names(state.version, app);
    default:
        return !state.isTerminal();
    }
}

}  // namespace quellmark
