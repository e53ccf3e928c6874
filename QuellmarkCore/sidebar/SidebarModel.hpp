#pragma once
// What the sidebar lists, worked out afresh on every redraw from the facts its caller gathers
// (the controller's counts, the connections summary, the tools found) and the preferences: the
// three groups with their rows, badges and context menus, whether the Sources group is present,
// and the hidden pages offered back. It keeps nothing: the sidebar of the program reads the
// result and draws it.
//
// A row is present when it is the selected page, or when its page has something on it (its
// reason) and the person has not hidden it; Updates and All Apps are always present. A source
// row needs at least one application even while selected.
//
// Thread contract: plain values and pure functions; any thread.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/sidebar/LibrarySection.hpp"

namespace quellmark {

struct UpdatePreferences;

/// The values the sidebar reads besides the preferences. Each library count is the caller's
/// (0 while tracking of that library is off).
struct SidebarFacts {
    /// Updates waiting in the digest.
    std::size_t updatesWaiting = 0;
    /// Servers in the latest connections summary; none until there is a summary.
    std::optional<std::size_t> connectionServers;
    /// The major-versions page has updates or announced upgrades, and its count.
    bool majorVersionsListed = false;
    std::size_t majorVersionsCount = 0;
    std::size_t heldBackForAppleSilicon = 0;
    /// Waiting macOS updates under the person's choices.
    std::size_t systemUpdatesWaiting = 0;
    /// `brew` was found at one of its usual places, and the outdated packages.
    bool homebrewInstalled = false;
    std::size_t homebrewOutdated = 0;
    bool steamHasGames = false;
    std::size_t steamUpdates = 0;
    /// A Docker client was found at one of its usual places.
    bool dockerAvailable = false;
    std::size_t dockerUpdates = 0;
    std::size_t audioPluginUpdates = 0;
    std::size_t aiPluginUpdates = 0;
    std::size_t screenSaverUpdates = 0;
    std::size_t preferencePaneUpdates = 0;
    std::size_t phoneAppUpdates = 0;
    /// Every application of the scan.
    std::size_t allApps = 0;
    std::size_t securityUpdates = 0;
    /// Applications on the TestFlight page.
    std::size_t testFlightApps = 0;
    std::size_t ignoredApps = 0;
    std::size_t uncoveredApps = 0;
    /// Applications of the scan per channel; channels without applications may be absent.
    std::map<UpdateChannel, std::size_t> sourceCounts;
};

/// The one item of a row's context menu.
struct HideMenuItem {
    enum class Action { show, hide };
    std::string title;
    SidebarRow row = SidebarRow::sources;
    Action action = Action::hide;
    friend bool operator==(const HideMenuItem&, const HideMenuItem&) = default;
};

struct SidebarRowItem {
    LibrarySection section;
    std::string title;
    std::string symbol;
    /// 0 draws no badge.
    std::size_t badge = 0;
    /// Asks for an increased badge prominence (the look decides).
    bool prominent = false;
    /// The context menu; none for rows that cannot be hidden.
    std::optional<HideMenuItem> menu;
};

enum class SidebarGroupId { updates, library, sources };

struct SidebarGroup {
    SidebarGroupId id = SidebarGroupId::updates;
    std::string title;
    std::vector<SidebarRowItem> rows;
};

struct SidebarContent {
    /// Updates and Library, then Sources when present (possibly with no rows).
    std::vector<SidebarGroup> groups;
    /// The hidden pages offered back under "Hidden Pages"; empty draws nothing.
    std::vector<SidebarRow> offeredBack;

    const SidebarRowItem* row(const LibrarySection& section) const;
    const SidebarGroup* group(SidebarGroupId id) const;
};

namespace sidebar_model {

/// Whether each hideable page has something on it.
std::map<SidebarRow, bool> reasons(const SidebarFacts& facts, const UpdatePreferences& preferences);

/// Whether a section's row is present: always for a page without a row, else the selected page,
/// else a page with a reason that is not hidden.
bool shows(const LibrarySection& section, bool hasReason, const std::set<SidebarRow>& hidden,
           const LibrarySection& selection);

/// The row's context menu: none without a row; "Show in Sidebar" for a hidden row, "Hide
/// Sources from Sidebar" for the Sources row, else "Hide from Sidebar".
std::optional<HideMenuItem> hideMenu(std::optional<SidebarRow> row, bool isHidden);

/// The whole sidebar for the selected page.
SidebarContent build(const SidebarFacts& facts, const UpdatePreferences& preferences,
                     const LibrarySection& selection);

/// The title of a "Hidden Pages" item: one sentence with the row's title in it.
std::string showInSidebarTitle(SidebarRow row);

/// The page to select after the hidden set changed: Updates when the selected page's row has
/// just been hidden, else none (the selection stays).
std::optional<LibrarySection> pageAfterHiding(const LibrarySection& selection,
                                              const std::set<SidebarRow>& hiddenBefore,
                                              const std::set<SidebarRow>& hiddenAfter);

}  // namespace sidebar_model

}  // namespace quellmark
