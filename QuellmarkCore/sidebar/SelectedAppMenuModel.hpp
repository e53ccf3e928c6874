#pragma once
// The main menu's commands for the application selected in the main window's list: which ones
// apply now, what the skip and ignore items read and which way ignore goes. Five commands act on
// the one inspected application (exactly one selected row); skip and ignore act on the whole
// selection, as the controller's skip and ignore do. Nothing applies while a window other than a
// main window is key.
//
// The caller gathers the facts from the controller (selection, rows, availabilities) and carries
// out the chosen command; the titles of skip and ignore are the list's own, so the menu bar and
// the list's context menu read alike.
//
// Thread contract: plain values and pure functions; any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/AppContextMenu.hpp"
#include "QuellmarkCore/viewmodels/OpenApp.hpp"

namespace quellmark {

// `SelectedAppCommand`, `MenuShortcut` and `shortcut` are the list's (viewmodels/AppContextMenu).

/// What the menu reads from the controller and the window.
struct SelectedAppFacts {
    using Row = ScanResult::StoredStatus;

    /// The key window is one of the main windows.
    bool isShellWindow = false;
    /// The selected id when exactly one application is selected.
    std::optional<std::string> inspectedAppID;
    /// The ids selected in the main window's list.
    std::set<std::string> selection;
    /// The row of an id in the current scan. Required.
    std::function<std::optional<Row>(std::string_view id)> status;
    /// Default: every application is available.
    std::function<OpenApp::Availability(const std::string& id)> openAvailability;
    /// Default: every rescan is available.
    std::function<SingleAppRescan::Availability(const InstalledApp& app)> rescanAvailability;
    /// The home page the inspector shows for a row. Default: none.
    std::function<std::optional<Url>(const Row& row)> homePage;
    /// The preferences' ignored application ids.
    std::set<std::string> ignoredIDs;
};

struct SelectedAppMenuItem {
    SelectedAppCommand command = SelectedAppCommand::openApp;
    std::string title;
    bool enabled = false;
    friend bool operator==(const SelectedAppMenuItem&, const SelectedAppMenuItem&) = default;
};

/// The menu as it stands, and what its commands act on.
struct SelectedAppMenuState {
    std::optional<ScanResult::StoredStatus> inspected;
    /// The selected rows, ids in ascending order, ids without a row left out.
    std::vector<ScanResult::StoredStatus> selected;
    std::optional<Url> homePage;
    /// The update skip acts on: that of the first selected row with one.
    std::optional<AvailableUpdate> skipUpdate;
    /// The application ignore acts on: the first selected one.
    std::optional<InstalledApp> ignoreApp;
    /// The seven items in menu order; dividers follow Open Homepage, Rescan and Ignore.
    std::vector<SelectedAppMenuItem> items;

    const SelectedAppMenuItem& item(SelectedAppCommand command) const;
};

namespace selected_app_menu {

/// The applications an action on `clicked` applies to: the selected ones with a row (the
/// clicked one itself for its own id) when it is part of a selection of more than one, else it
/// alone.
std::vector<InstalledApp> actionTargets(const InstalledApp& clicked, const SelectedAppFacts& facts);

/// "Skip This Version", "Skip Version <shown version>" or "Skip These <n> Versions".
std::string skipVersionTitle(const std::optional<InstalledApp>& app,
                             const std::optional<AvailableUpdate>& update,
                             const SelectedAppFacts& facts);
/// "Ignore This App", "Stop Ignoring", "Stop Ignoring <n> Apps" or "Ignore <n> Apps".
std::string ignoreAppTitle(const std::optional<InstalledApp>& app, const SelectedAppFacts& facts);
/// Choosing ignore brings the ignored targets back when there are any, else ignores them all.
bool stopsIgnoring(const InstalledApp& clicked, const SelectedAppFacts& facts);

SelectedAppMenuState state(const SelectedAppFacts& facts);

}  // namespace selected_app_menu

}  // namespace quellmark
