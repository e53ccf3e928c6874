#pragma once
// The number on the Dock icon and the related number of the menu-bar item: the person's badge
// choice and the two switches that shape both numbers (from the preferences), which updates can
// be installed right here now, the badge label with its dependence on the notification
// permission, and the settings window's notice when the badge cannot be seen. The environment
// counts, keeps a `DockBadge` built from the preferences, sets the badge label and publishes the
// menu-bar number.
// Thread contract: plain values and pure functions; any thread (`installableNowCount` reads what
// `AvailableUpdate::rememberedRefusal` reads: the macOS version; the time is the caller's).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/preferences/NotificationSwitches.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/presence/DisplayMode.hpp"

namespace quellmark {

struct AvailableUpdate;
struct UpdatePreferences;

struct DockBadge {
    DockBadgeChoice choice = DockBadgeChoice::allAvailable;
    bool includesMacOS = true;
    bool countsHomebrewPackages = true;

    /// The environment's counts after a scan.
    struct Counts {
        std::int64_t available = 0;
        std::int64_t installableNow = 0;
        std::int64_t macOS = 0;  // pending macOS system updates
        std::int64_t homebrewPackages = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    /// (allAvailable, with macOS, with Homebrew packages).
    static const DockBadge& defaults();
    /// `dockBadgeChoice`, `dockBadgeIncludesMacOS`, `menuBarCountsHomebrewPackages`.
    static DockBadge of(const UpdatePreferences& preferences);

    /// 0 when the badge is off; Homebrew packages never count towards the Dock.
    std::int64_t dockNumber(const Counts& counts) const;
    /// The Dock tile's label (absent clears it): the number when above 0 and the system shows
    /// badges (or has not been asked or read yet); never "0".
    std::optional<std::string> dockLabel(const Counts& counts,
                                         const NotificationSwitches& switches) const;
    /// The menu-bar item's number; the Dock choice `off` does not silence it.
    std::int64_t menuBarNumber(const Counts& counts) const;

    /// The update can be installed right here now.
    static bool installsHere(const AvailableUpdate& update,
                             const std::optional<RefusedRelease>& refusal);
    /// How many of the updates the list counts (`counted`, in list order, already without the
    /// settled applications) install here now; each one's refusal is its own, else the one the
    /// preferences remember for its application while it still applies to this offer at `now`.
    static std::int64_t installableNowCount(std::span<const AvailableUpdate> counted,
                                            const UpdatePreferences& preferences, Date now);

    friend bool operator==(const DockBadge&, const DockBadge&) = default;
};

/// The settings window's notice beside the badge choice.
namespace dock_badge_notice {
struct HiddenBySystemSettings {
    NotificationPermissionProblem problem = NotificationPermissionProblem::notificationsOff;
    friend bool operator==(const HiddenBySystemSettings&, const HiddenBySystemSettings&) = default;
};
struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
};
/// Menu-bar-only with no Dock icon following the windows: there is no icon to badge.
struct NoDockIcon {
    friend bool operator==(const NoDockIcon&, const NoDockIcon&) = default;
};
}  // namespace dock_badge_notice
using DockBadgeNotice = std::variant<dock_badge_notice::HiddenBySystemSettings,
                                     dock_badge_notice::Nothing, dock_badge_notice::NoDockIcon>;
namespace dock_badge_notice {
DockBadgeNotice notice(DockBadgeChoice choice, DisplayMode mode, bool foregroundOnly,
                       const NotificationSwitches& switches, bool dockWhileWindowOpen);
}  // namespace dock_badge_notice

}  // namespace quellmark
