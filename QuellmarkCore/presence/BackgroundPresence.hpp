#pragma once
// What the setting to run only while a window is open switches off (the menu-bar item and the
// login item), the login item's note in the settings window, and two small rules the settings and
// the Dock read: installs without asking, and the text of an update count.
// Thread contract: plain values and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

/// The status of the application's login item, as the system's service manager reports it.
enum class BackgroundServiceStatus { enabled, requiresApproval, notRegistered, notFound };

struct BackgroundPresenceState {
    bool menuBar = false;  // the menu-bar item is shown: the mode is not `dockOnly`
    BackgroundServiceStatus loginItem = BackgroundServiceStatus::notRegistered;
    friend bool operator==(const BackgroundPresenceState&,
                           const BackgroundPresenceState&) = default;
};

enum class BackgroundPresenceAction { removeLoginItem, removeMenuBar };

namespace background_presence_policy {
/// The user-defaults key where the application keeps `keptOnMessage`, removed when there is none.
inline constexpr std::string_view errorKey = "foregroundOnlyModeError";
/// What to switch off, in the order to carry it out: `removeMenuBar` stores `dockOnly`,
/// `removeLoginItem` unregisters the login item (only a failure of that is collected).
std::vector<BackgroundPresenceAction> actions(bool foregroundOnly,
                                              const BackgroundPresenceState& state);
/// The sentence to keep when the login item could not be removed; nothing otherwise.
std::optional<std::string> keptOnMessage(std::span<const BackgroundPresenceAction> failed);
}  // namespace background_presence_policy

namespace background_service_removal {
bool isRegistered(BackgroundServiceStatus status);
/// The system refused to unregister and the item is still enabled.
bool keptOn(BackgroundServiceStatus statusAfterRefusal);
}  // namespace background_service_removal

enum class LoginItemState { on, waitingForApproval, off };

/// What the person asked of the login item and the state read right after carrying it out.
struct LoginItemRequest {
    bool wanted = false;
    LoginItemState stateAfter = LoginItemState::off;
    friend bool operator==(const LoginItemRequest&, const LoginItemRequest&) = default;
};

enum class LoginItemNote { waitingForApproval, notAdded, keptOn };

namespace login_item_state {
LoginItemState fromStatus(BackgroundServiceStatus status);
bool opensAtLogin(LoginItemState state);
/// The settings window's note; a request counts only while the state has not moved since it.
std::optional<LoginItemNote> note(LoginItemState state,
                                  const std::optional<LoginItemRequest>& request);
}  // namespace login_item_state

namespace promptless_install_policy {
bool installsWithoutAsking(bool helperReady);
}  // namespace promptless_install_policy

namespace update_badge {
/// The count in plain decimal digits; nothing for a count below 1 (never "0").
std::optional<std::string> label(std::int64_t count);
}  // namespace update_badge

}  // namespace quellmark
