#include "QuellmarkCore/presence/DockBadge.hpp"

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/presence/BackgroundPresence.hpp"

namespace quellmark {

const DockBadge& DockBadge::defaults() {
    static const DockBadge standard{};
    return standard;
}

DockBadge DockBadge::of(const UpdatePreferences& preferences) {
    return DockBadge{preferences.dockBadgeChoice, preferences.dockBadgeIncludesMacOS,
                     preferences.menuBarCountsHomebrewPackages};
}

std::int64_t DockBadge::dockNumber(const Counts& counts) const {
    if (choice == DockBadgeChoice::off) {
        return 0;
    }
    const std::int64_t base =
        choice == DockBadgeChoice::installableNow ? counts.installableNow : counts.available;
    return base + (includesMacOS ? counts.macOS : 0);
}

std::optional<std::string> DockBadge::dockLabel(const Counts& counts,
                                                const NotificationSwitches& switches) const {
    if (switches.hidesBadge()) {
        return std::nullopt;
    }
    // dockNumber is 0 when the badge is off, and a sum of 0 shows no label.
    return update_badge::label(dockNumber(counts));
}

std::int64_t DockBadge::menuBarNumber(const Counts& counts) const {
    const std::int64_t base =
        choice == DockBadgeChoice::installableNow ? counts.installableNow : counts.available;
    return base + (includesMacOS ? counts.macOS : 0) +
           (countsHomebrewPackages ? counts.homebrewPackages : 0);
}

bool DockBadge::installsHere(const AvailableUpdate& update,
                             const std::optional<RefusedRelease>& refusal) {
    if (refusal) {
        return false;
    }
    if (update.app.hasMASReceipt) {
        return true;
    }
    if (update.channel == UpdateChannel::appStore ||
        update.channel == UpdateChannel::microsoftAutoUpdate) {
        return true;
    }
    if (update.app.isSetappManaged) {
        return true;
    }
    if (!update.hasDownload()) {
        return false;
    }
    return !update.unverifiable;
}

std::int64_t DockBadge::installableNowCount(std::span<const AvailableUpdate> counted,
                                            const UpdatePreferences& preferences, Date now) {
    std::int64_t count = 0;
    for (const AvailableUpdate& update : counted) {
        std::optional<RefusedRelease> refusal = update.refusal;
        if (!refusal) {
            const auto remembered = preferences.refusedReleases.find(update.app.id);
            if (remembered != preferences.refusedReleases.end()) {
                refusal = update.rememberedRefusal(remembered->second, now);
            }
        }
        if (installsHere(update, refusal)) {
            ++count;
        }
    }
    return count;
}

DockBadgeNotice dock_badge_notice::notice(DockBadgeChoice choice, DisplayMode mode,
                                          bool foregroundOnly,
                                          const NotificationSwitches& switches,
                                          bool dockWhileWindowOpen) {
    if (mode == DisplayMode::menuBarOnly && !foregroundOnly && !dockWhileWindowOpen) {
        return NoDockIcon{};
    }
    if (choice == DockBadgeChoice::off) {
        return Nothing{};
    }
    if (const auto problem = switches.hidesBadge()) {
        return HiddenBySystemSettings{*problem};
    }
    return Nothing{};
}

}  // namespace quellmark
