#include "QuellmarkCore/presence/BackgroundPresence.hpp"

#include <algorithm>

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

std::vector<BackgroundPresenceAction> background_presence_policy::actions(
    bool foregroundOnly, const BackgroundPresenceState& state) {
    std::vector<BackgroundPresenceAction> result;
    if (!foregroundOnly) {
        return result;
    }
    if (state.menuBar) {
        result.push_back(BackgroundPresenceAction::removeMenuBar);
    }
    if (background_service_removal::isRegistered(state.loginItem)) {
        result.push_back(BackgroundPresenceAction::removeLoginItem);
    }
    return result;
}

std::optional<std::string> background_presence_policy::keptOnMessage(
    std::span<const BackgroundPresenceAction> failed) {
    if (std::ranges::find(failed, BackgroundPresenceAction::removeLoginItem) == failed.end()) {
        return std::nullopt;
    }
    return tr("Quellmark is set to run only while it is open, but macOS kept its login item, so "
              "it may still open when you log in. In System Settings, open General, then Login "
              "Items & Extensions, and remove Quellmark from Open at Login.");
}

bool background_service_removal::isRegistered(BackgroundServiceStatus status) {
    return status == BackgroundServiceStatus::enabled ||
           status == BackgroundServiceStatus::requiresApproval;
}

bool background_service_removal::keptOn(BackgroundServiceStatus statusAfterRefusal) {
    return statusAfterRefusal == BackgroundServiceStatus::enabled;
}

LoginItemState login_item_state::fromStatus(BackgroundServiceStatus status) {
    switch (status) {
        case BackgroundServiceStatus::enabled:
            return LoginItemState::on;
        case BackgroundServiceStatus::requiresApproval:
            return LoginItemState::waitingForApproval;
        case BackgroundServiceStatus::notRegistered:
        case BackgroundServiceStatus::notFound:
            break;
    }
    return LoginItemState::off;
}

bool login_item_state::opensAtLogin(LoginItemState state) { return state == LoginItemState::on; }

std::optional<LoginItemNote> login_item_state::note(
    LoginItemState state, const std::optional<LoginItemRequest>& request) {
    if (request && request->stateAfter == state) {
        if (request->wanted && state == LoginItemState::off) {
            return LoginItemNote::notAdded;
        }
        if (!request->wanted && state != LoginItemState::off) {
            return LoginItemNote::keptOn;
        }
    }
    if (state == LoginItemState::waitingForApproval) {
        return LoginItemNote::waitingForApproval;
    }
    return std::nullopt;
}

bool promptless_install_policy::installsWithoutAsking(bool helperReady) { return helperReady; }

std::optional<std::string> update_badge::label(std::int64_t count) {
    if (count < 1) {
        return std::nullopt;
    }
    return std::to_string(count);
}

}  // namespace quellmark
