#pragma once
// The commands for one installed application as a QMenu: a row's context menu, or the
// inspector's actions in the same order. The items come from the core's `AppContextMenu::items`;
// this file reads the controller into its facts, and turns each item into an action that calls
// the controller, the Opener (every outside address and the reveal in the file manager) or a
// function its owner passes. The menu keeps no state: build it afresh each time it is shown.
//
// What the controller does not answer yet (the Terminal route of an App Store update, the
// installer reset, the home page, Homebrew's adopt and stop, the coverage entry, undo) comes in
// `AppContextMenuQueries`; an absent query answers "no". An item whose action is not wired is
// shown disabled, so nothing looks like it works when it cannot. The manual-source item and the
// pin items are other views' and are added by the functions their owners pass.
//
// Thread contract: GUI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuellmarkCore/viewmodels/AppContextMenu.hpp"

class QMenu;

namespace quellmark {

class Opener;
class UpdateController;

struct AppContextMenuQueries {
    std::function<bool(const AvailableUpdate&)> appStoreAlternative;
    std::function<bool(const AvailableUpdate&)> offersInstallerReset;
    std::function<std::optional<Url>(const ScanResult::StoredStatus&)> homePage;
    std::function<bool(const InstalledApp&)> offersAdopt;
    /// Homebrew's change gate: present, not busy and its history writable.
    std::function<bool()> adoptGateOpen;
    std::function<bool(const InstalledApp&)> offersStopUsingHomebrew;
    std::function<bool(const InstalledApp&)> canStopUsingHomebrew;
    std::function<std::optional<CoverageRequestMenu::Item>(const InstalledApp&)>
        coverageRequestMenuItem;
    std::function<std::optional<std::string>(const InstalledApp&)> undoLabel;
    std::function<std::optional<std::string>(const InstalledApp&)> undoUnavailableReason;
};

struct AppContextMenuActions {
    std::function<void(const InstalledApp&)> openApp;
    /// Shows the application in the file manager.
    std::function<void(const InstalledApp&)> reveal;
    /// Asked again when "Update via Terminal…" is chosen: the route may have gone meanwhile.
    std::function<bool(const AvailableUpdate&)> appStoreAlternative;
    std::function<void(const AvailableUpdate&)> continueAppStoreUpdate;
    std::function<void(const AvailableUpdate&)> resetInstallerAndTryAgain;
    /// Release notes, download page and home page.
    std::function<void(const Url&)> openAddress;
    std::function<void(const InstalledApp&)> prepareAdopt;
    std::function<void(const InstalledApp&)> stopUsingHomebrew;
    std::function<void(bool on, const std::string& bundleID)> setRoutineMajorBumps;
    std::function<void(bool on, const InstalledApp&)> setAlwaysForceQuits;
    std::function<void(const CoverageRequestMenu::Item&)> promptCoverageRequest;
    /// Adds the manual-source item of the source menu items; absent: a plain item that calls
    /// `addManualSource`.
    std::function<void(QMenu&, const InstalledApp&)> addManualSourceItem;
    std::function<void(const InstalledApp&)> addManualSource;
    std::function<void(const InstalledApp&)> rescanApp;
    std::function<void(const std::optional<ScanResult::StoredStatus>&)> reportProblem;
    std::function<void(const InstalledApp&)> undo;
    std::function<void(const AvailableUpdate&)> markInstalled;
    std::function<void(const AvailableUpdate&)> skipVersion;
    /// Adds the pin items; absent: none.
    std::function<void(QMenu&, const InstalledApp&, const std::optional<AvailableUpdate>&)>
        pinItems;
    std::function<void(const InstalledApp&, int days)> snooze;
    std::function<void(const InstalledApp&)> clearHold;
    std::function<void(const InstalledApp&)> ignore;
    std::function<void(const InstalledApp&)> unignore;
    /// After clear hold and ignore; absent when those recount themselves (the controller's do).
    std::function<void()> refreshCounts;
};

/// The facts of the menu for one application, read from the controller and the queries.
AppContextMenu::Facts appContextMenuFacts(UpdateController& controller,
                                          const AppContextMenuQueries& queries, InstalledApp app,
                                          std::optional<AvailableUpdate> update,
                                          std::optional<Url> vendorPage,
                                          std::optional<ScanResult::StoredStatus> status,
                                          AppContextMenu::Placement placement);

/// `others` with the controller's own decisions and the Opener's opening and revealing filled
/// in. Both are held by reference: they must outlive the menus built with these actions. The
/// controller is held weakly; a choice made after it is gone does nothing.
AppContextMenuActions appContextMenuActions(const std::shared_ptr<UpdateController>& controller,
                                            Opener& opener, AppContextMenuActions others);

/// Adds the items to `menu` (which may already hold others).
void fillAppContextMenu(QMenu& menu, const AppContextMenu::Facts& facts,
                        const AppContextMenuActions& actions);

/// The property an inspector item carries to stand on the line of the one before it.
inline constexpr const char* kPairsWithPreviousAction = "pairsWithPreviousAction";

}  // namespace quellmark
