#pragma once
// What the system allows the program to show: notifications and the count on its icon. The
// environment keeps the current value (starting from `unread`) and replaces it whenever the
// system's notification settings have been read; the badge rules and the settings window read it.
// Thread contract: plain values; any thread.

#include <optional>

namespace quellmark {

/// What the system allows; where it is optional, absent means not read yet.
enum class NotificationAuthorization { notDetermined, denied, authorized, provisional, ephemeral };

/// Why the person is sent to the system's settings.
enum class NotificationPermissionProblem { notificationsOff, badgeOff, unanswered };

struct NotificationSwitches {
    std::optional<NotificationAuthorization> authorization;
    bool badgeAllowed = true;

    /// Before the system's settings have been read: nothing counts as a problem yet.
    static constexpr NotificationSwitches unread() noexcept { return {}; }

    /// Why the badge cannot show, or nothing: notifications denied, or allowed without the badge.
    /// Not yet read or never asked hides nothing.
    constexpr std::optional<NotificationPermissionProblem> hidesBadge() const noexcept {
        if (!authorization) {
            return std::nullopt;
        }
        switch (*authorization) {
            case NotificationAuthorization::notDetermined:
                return std::nullopt;
            case NotificationAuthorization::denied:
                return NotificationPermissionProblem::notificationsOff;
            case NotificationAuthorization::authorized:
            case NotificationAuthorization::provisional:
            case NotificationAuthorization::ephemeral:
                break;
        }
        if (badgeAllowed) {
            return std::nullopt;
        }
        return NotificationPermissionProblem::badgeOff;
    }

    friend constexpr bool operator==(const NotificationSwitches&,
                                     const NotificationSwitches&) = default;
};

}  // namespace quellmark
