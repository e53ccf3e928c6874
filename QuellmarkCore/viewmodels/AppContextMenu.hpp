#pragma once
// The commands offered for one installed application, as a row's context menu and as the
// inspector's action list: which items show for the application's present state, in which order,
// with which titles, enabling, help and keyboard shortcuts. The menu keeps no state: the caller
// reads the controller into `AppContextMenu::Facts` each time the menu is built, and carries out
// the chosen item.
//
// Also here, because the main menu's selected-application commands read alike: the commands that
// have a keyboard shortcut (`SelectedAppCommand`, `shortcut`) and the counted skip and ignore
// titles.
//
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/CoveragePrompts.hpp"
#include "QuellmarkCore/viewmodels/OpenApp.hpp"

namespace quellmark {

/// The commands on one application that have a keyboard shortcut.
enum class SelectedAppCommand : std::uint8_t {
    openApp,
    showInFinder,
    openHomepage,
    rescan,
    skipVersion,
    ignore,
    reportProblem,
};

inline constexpr std::array<SelectedAppCommand, 7> kSelectedAppCommands{
    SelectedAppCommand::openApp,       SelectedAppCommand::showInFinder,
    SelectedAppCommand::openHomepage,  SelectedAppCommand::rescan,
    SelectedAppCommand::skipVersion,   SelectedAppCommand::ignore,
    SelectedAppCommand::reportProblem,
};

/// A command's key with its modifiers (an option set).
struct MenuShortcut {
    enum Modifier : std::uint8_t { command = 1, shift = 2, option = 4, control = 8 };
    char key = 0;
    std::uint8_t modifiers = 0;
    friend bool operator==(const MenuShortcut&, const MenuShortcut&) = default;
};

MenuShortcut shortcut(SelectedAppCommand command) noexcept;

struct AppContextMenu {
    enum class Placement : std::uint8_t { rowMenu, inspector };

    enum class Command : std::uint8_t {
        openApp,
        showInFinder,
        updateViaTerminal,
        resetInstaller,
        openReleaseNotes,
        openDownloadPage,
        openHomepage,
        adoptIntoHomebrew,
        stopUsingHomebrew,
        majorVersionLabelling,
        stopAlwaysForceQuitting,
        requestCoverage,
        addManualSource,
        rescan,
        reportProblem,
        undo,
        separator,
        markInstalled,
        skipVersion,
        pinItems,
        snooze,
        snoozeFor,
        clearHold,
        ignore,
    };

    /// What the menu reads, gathered by the caller from the controller and the environment.
    struct Facts {
        InstalledApp app;
        std::optional<AvailableUpdate> update;
        /// The vendor's download page, when known.
        std::optional<Url> vendorPage;
        std::optional<ScanResult::StoredStatus> status;
        Placement placement = Placement::rowMenu;

        OpenApp::Availability openAvailability = OpenApp::Availability::available;
        /// The update can go on through the Terminal (an App Store route is offered).
        bool appStoreAlternative = false;
        bool offersInstallerReset = false;
        /// The home page the inspector shows for the status.
        std::optional<Url> homePage;
        /// Homebrew offers to adopt the application; the workspace's gate lets a change start
        /// (present, not busy, history writable).
        bool offersAdopt = false;
        bool adoptGateOpen = false;
        bool offersStopUsingHomebrew = false;
        bool canStopUsingHomebrew = false;
        /// The application is in the preferences' routine major bumps.
        bool routineMajorBumps = false;
        /// The preferences always force quit the application.
        bool alwaysForceQuits = false;
        /// The coverage entry the core gives for the application; none shows no entry.
        std::optional<CoverageRequestMenu::Item> coverageItem;
        SingleAppRescan::Availability rescanAvailability = SingleAppRescan::Availability::available;
        /// The controller's undo label ("Undo, today", "Undo, 1 day left"…), and else why undo
        /// is not available.
        std::optional<std::string> undoLabel;
        std::optional<std::string> undoUnavailableReason;
        /// How many applications the action, held and ignored targets of the click hold.
        std::size_t actionTargets = 1;
        std::size_t heldTargets = 0;
        std::size_t ignoredTargets = 0;
    };

    struct Item {
        Command command = Command::openApp;
        std::string title;
        bool enabled = true;
        /// The help tag; empty for none.
        std::string help;
        /// The keyboard shortcut shown with the item (only in the row menu).
        std::optional<SelectedAppCommand> shortcut;
        /// The inspector lays the item out on the line of the one before it.
        bool pairsWithPrevious = false;
        /// The outside address an opening item opens.
        std::optional<Url> address;
        /// What a preference toggle sets (major-version labelling, force quitting).
        bool setsTo = false;
        /// Snooze days of a submenu item.
        int days = 0;
        /// The snooze submenu's items.
        std::vector<Item> submenu;
        friend bool operator==(const Item&, const Item&) = default;
    };

    /// The items that apply, in menu order.
    static std::vector<Item> items(const Facts& facts);

    /// The help of "Rescan This App" for an availability.
    static std::string rescanHelp(SingleAppRescan::Availability availability);
    /// The undo item's title: the label with every "Undo," read as "Undo Last Update,".
    static std::string undoTitle(std::string_view label);

    /// "Skip This Version" without an application or update, "Skip These <n> Versions" for
    /// several targets, else "Skip Version <shown version>".
    static std::string skipVersionTitle(bool hasApp, const std::optional<AvailableUpdate>& update,
                                        std::size_t actionTargets);
    /// "Ignore This App" without an application; "Stop Ignoring" (one ignored target), "Stop
    /// Ignoring <k> Apps"; else "Ignore This App" or "Ignore <n> Apps" by the action targets.
    static std::string ignoreTitle(bool hasApp, std::size_t ignoredTargets,
                                   std::size_t actionTargets);

    struct SnoozeLength {
        std::string_view title;
        int days;
    };
    static constexpr std::array<SnoozeLength, 4> kSnoozeLengths{{
        {"For One Day", 1},
        {"For One Week", 7},
        {"For Two Weeks", 14},
        {"For One Month", 30},
    }};
};

}  // namespace quellmark
