#pragma once
// What the menu-bar item holds, without drawing it: the panel's buttons (`MenuBarCommands`),
// headline (`MenuBarStatus`), rows (`MenuBarRow`), run summary, More entries (`MenuBarMoreItem`)
// and its items from top to bottom (`MenuBarPanel`), the label's spoken form (`MenuBarLabel`),
// and the plain menu's entries in order (`MenuBarMenu`), with whether either shows the
// connections entry. The caller gathers the arguments from the update
// controller, the environment and the preferences, and turns each case into a title and an action.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/RunProgress.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"
#include "QuellmarkCore/viewmodels/OpenApp.hpp"
#include "QuellmarkCore/viewmodels/RunReconciliation.hpp"

namespace quellmark {

enum class MenuBarCommand : std::uint8_t {
    updateAll,             // install every update that may run now
    stopAll,               // stop the run in progress
    openAppStore,          // the App Store's updates page, for updates that install there
    checkForUpdates,       // check all applications
    openQuellmark,         // the main window
    settings,              // the settings window
    reportProblem,         // the problem report
    more,                  // the submenu of further commands
    about,                 // the about window
    updateQuellmark,       // the program's own update
    help,                  // the maker's help pages
    discord,               // the maker's page that leads to its Discord community
    exportDiagnostics,     // export the diagnostics report
    acknowledgements,      // the acknowledgements
    importFromMacUpdater,  // import the lists kept by MacUpdater
    exportAppList,         // export the application list
    quit,
};

namespace MenuBarCommands {

/// The commands under More, in order.
inline constexpr std::array<MenuBarCommand, 8> moreCommands = {
    MenuBarCommand::about,
    MenuBarCommand::updateQuellmark,
    MenuBarCommand::help,
    MenuBarCommand::discord,
    MenuBarCommand::exportDiagnostics,
    MenuBarCommand::acknowledgements,
    MenuBarCommand::importFromMacUpdater,
    MenuBarCommand::exportAppList,
};

/// Update All, Stop All and the App Store's page, each when it applies; may be empty.
std::vector<MenuBarCommand> runActions(bool hasRunnableUpdates, bool isRunning,
                                       bool hasStoreUpdates);
/// Check, open, settings, the problem report when reports can be sent, More, Quit.
std::vector<MenuBarCommand> permanentCommands(bool acceptsProblemReports);

}  // namespace MenuBarCommands

/// The panel's headline.
class MenuBarHeadline {
  public:
    struct Updating {
        int appCount = 0;
        friend bool operator==(const Updating&, const Updating&) = default;
    };
    struct UpdatesWaiting {
        int count = 0;
        friend bool operator==(const UpdatesWaiting&, const UpdatesWaiting&) = default;
    };
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    struct NotCheckedYet {
        friend bool operator==(const NotCheckedYet&, const NotCheckedYet&) = default;
    };
    struct NothingWaiting {
        friend bool operator==(const NothingWaiting&, const NothingWaiting&) = default;
    };
    using Value = std::variant<Updating, UpdatesWaiting, Checking, NotCheckedYet, NothingWaiting>;

    template <class Case>
    requires std::is_constructible_v<Value, Case&&> MenuBarHeadline(Case&& value)
        : value_(std::forward<Case>(value)) {}
    const Value& value() const noexcept { return value_; }
    friend bool operator==(const MenuBarHeadline&, const MenuBarHeadline&) = default;

  private:
    Value value_;
};

namespace MenuBarStatus {

/// Checking, else updating (the run's application count), else not checked yet, else the
/// updates waiting, else nothing waiting.
MenuBarHeadline headline(bool scanning, std::optional<int> updatingAppCount, bool hasScanned,
                         int updateCount);
/// "Checking your apps", "Updating 3 apps", "Not checked yet", "5 updates available", "No
/// supported updates waiting".
std::string text(const MenuBarHeadline& headline);

}  // namespace MenuBarStatus

/// The menu-bar item's label: what it says to assistive technologies.
namespace MenuBarLabel {
/// "Quellmark" below 1, else "Quellmark, <count> updates" (the singular for exactly 1).
std::string spoken(std::int64_t count);
}  // namespace MenuBarLabel

/// How long the own update waits, and its sentence for the help of "Update Quellmark…".
struct SelfUpdateHold {
    enum class Wait { updates, password, answer };
    Wait wait = Wait::updates;
    bool goesAheadByItself = false;
    std::string sentence() const;
    friend bool operator==(const SelfUpdateHold&, const SelfUpdateHold&) = default;
};

/// The title, enabling and help of one control of the panel.
struct MenuBarControl {
    std::string title;
    bool enabled = true;
    std::string help;  // empty: no help
    friend bool operator==(const MenuBarControl&, const MenuBarControl&) = default;
};

/// The secondary commands: each entry of the More menu, and the problem report.
namespace MenuBarMoreItem {
struct Facts {
    bool selfUpdaterConfigured = false;
    bool anythingActive = false;
    std::optional<SelfUpdateHold> hold;
    bool hasResult = false;  // a scan result exists
};
/// The entry of a command; none for a command that is neither under More nor the report.
std::optional<MenuBarControl> entry(MenuBarCommand command, const Facts& facts);
}  // namespace MenuBarMoreItem

namespace MenuBarCommands {
struct Facts {
    bool checkingBeforeUpdateAll = false;
    bool runInProgress = false;
    bool scanning = false;
    std::string checkForUpdatesHelp;
};
/// The control of a run or navigation command; the secondary ones come from `MenuBarMoreItem`,
/// `more` is the "More" menu's title.
std::optional<MenuBarControl> control(MenuBarCommand command, const Facts& facts);
/// The App Store's updates page, opened by "Open App Store".
inline constexpr const char* appStoreUpdatesPage = "macappstore://showUpdatesPage";
}  // namespace MenuBarCommands

/// One waiting update's row in the panel: the line under the name and the trailing button.
namespace MenuBarRow {

/// What the row reads of the controller for its update.
struct Facts {
    std::optional<AppUpdateState> state;        // the row's state (`stateFor`)
    std::optional<AppUpdateState> engineState;  // the engine's own state for the application
    std::optional<UpdateRunDiagnostic> diagnostic;
    bool installable = false;
    /// `ManagedRowAction::forUpdate` with the caller's installed-application test.
    std::optional<ManagedRowAction> managed;
    OpenApp::Availability openAvailability = OpenApp::Availability::available;
    std::string appStoreTitle;  // "Update" when the store route updates in place, else "App Store"
    std::string appStoreHelp;
};

enum class ButtonKind {
    appStore,       // continue the App Store update
    updateWaiting,  // bring the main window forward, then proceed
    update,         // install it
    openUpdater,    // open the developer's updater
    openApp,        // open the application so its own updater runs
    viewRelease,    // open the release page
};

struct Button {
    ButtonKind kind = ButtonKind::update;
    MenuBarControl control;
    std::optional<ManagedUpdater> updater;  // `openUpdater`
    std::optional<Url> page;                // `viewRelease`
    friend bool operator==(const Button&, const Button&) = default;
};

/// The state's label while the update is busy or waits on the person; none shows the version
/// transition instead.
std::optional<std::string> statusLine(const Facts& facts);
/// The first rule that applies: busy (none), App Store, waiting and installable, installable,
/// another updater, opens itself, a release page; else none.
std::optional<Button> button(const AvailableUpdate& update, const Facts& facts);

}  // namespace MenuBarRow

/// The run summary's line: the tally of the last finished run.
struct MenuBarRunSummary {
    enum class Icon { failed, waiting, done };
    Icon icon = Icon::done;
    std::string text;                        // may be empty when only the link shows
    std::optional<std::string> failureLink;  // the failed count, when the first failure is known

    /// The symbol name of the icon ("exclamationmark.triangle.fill", ...).
    static const char* symbol(Icon icon);
    static MenuBarRunSummary build(const RunReconciliation::Summary& tally, bool firstFailureKnown);
    friend bool operator==(const MenuBarRunSummary&, const MenuBarRunSummary&) = default;
};

/// Everything the panel shows, from top to bottom; an absent or empty item takes no room.
namespace MenuBarPanel {

/// How many waiting updates get a row.
inline constexpr std::size_t rowLimit = 5;
inline constexpr const char* checkSkippedNote =
    "The check before Update All did not finish, so it went ahead with the updates already found.";

/// The published state the panel reads, gathered by the caller on each redraw.
struct Facts {
    bool scanning = false;
    std::optional<RunProgress> run;
    RunPause::Phase pausePhase = RunPause::Phase::running;
    bool hasResult = false;
    std::int64_t updateCount = 0;
    std::optional<std::string> securityLine;
    bool updateAllWentAheadWithoutCheck = false;
    bool lastScanFailed = false;
    bool sharingNoticeOwed = false;
    bool sharingEnabled = false;
    std::optional<std::string> systemUpdateHeadline;
    bool showRunNotices = true;
    std::optional<RunReconciliation::Summary> lastSummary;
    bool firstFailureKnown = false;
    std::vector<std::string> scanProgressLines;
    bool showsConnections = false;
    std::vector<AvailableUpdate> waiting;  // in list order
    std::int64_t homebrewPackages = 0;
    std::size_t pinnedCount = 0;
    bool hasRunnableUpdates = false;
    bool hasStoreUpdates = false;
};

struct Layout {
    std::string headline;
    std::optional<std::string> securityLine;
    bool checkSkippedNote = false;
    bool sharingNotice = false;
    std::optional<std::string> systemLine;
    std::optional<MenuBarRunSummary> summary;
    /// While a run goes: its line (behind the pause's lead) and the strip's fraction.
    std::optional<std::string> runLine;
    double runFraction = 0;
    std::vector<std::string> scanLines;  // otherwise
    bool connections = false;
    std::vector<AvailableUpdate> rows;
    std::optional<std::string> moreRows;  // "and 2 more…"
    std::optional<std::string> homebrewLine;
    bool dividerBeforeHomebrew = false;
    bool pinned = false;
    std::vector<MenuBarCommand> runActions;
    std::vector<MenuBarCommand> navigation;  // Quit stands apart at the trailing edge
};

Layout layout(const Facts& facts);

}  // namespace MenuBarPanel

/// The first entry of the menu.
class MenuBarMenuStatus {
  public:
    struct Updating {
        int done = 0;
        int total = 0;
        friend bool operator==(const Updating&, const Updating&) = default;
    };
    struct UpdatesAvailable {
        int count = 0;
        friend bool operator==(const UpdatesAvailable&, const UpdatesAvailable&) = default;
    };
    struct Checking {
        friend bool operator==(const Checking&, const Checking&) = default;
    };
    struct NotCheckedYet {
        friend bool operator==(const NotCheckedYet&, const NotCheckedYet&) = default;
    };
    struct UpToDate {
        friend bool operator==(const UpToDate&, const UpToDate&) = default;
    };
    struct NoAppUpdates {  // no application updates, but Homebrew packages have some
        friend bool operator==(const NoAppUpdates&, const NoAppUpdates&) = default;
    };
    using Value =
        std::variant<Updating, UpdatesAvailable, Checking, NotCheckedYet, UpToDate, NoAppUpdates>;

    template <class Case>
    requires std::is_constructible_v<Value, Case&&> MenuBarMenuStatus(Case&& value)
        : value_(std::forward<Case>(value)) {}
    const Value& value() const noexcept { return value_; }
    friend bool operator==(const MenuBarMenuStatus&, const MenuBarMenuStatus&) = default;

  private:
    Value value_;
};

/// One entry of the menu.
class MenuBarMenuItem {
  public:
    struct Status {
        MenuBarMenuStatus status;
        friend bool operator==(const Status&, const Status&) = default;
    };
    struct App {  // one waiting application
        std::string id;
        std::string title;
        friend bool operator==(const App&, const App&) = default;
    };
    struct HomebrewPackages {
        int count = 0;
        friend bool operator==(const HomebrewPackages&, const HomebrewPackages&) = default;
    };
    struct UpdateAll {
        int count = 0;
        bool again = false;  // a run is in progress
        friend bool operator==(const UpdateAll&, const UpdateAll&) = default;
    };
    struct CheckNow {
        bool enabled = true;
        friend bool operator==(const CheckNow&, const CheckNow&) = default;
    };
    struct More {
        std::vector<MenuBarCommand> commands;
        friend bool operator==(const More&, const More&) = default;
    };
    struct MoreUpdates {  // more waiting applications than are listed
        friend bool operator==(const MoreUpdates&, const MoreUpdates&) = default;
    };
    struct Separator {
        friend bool operator==(const Separator&, const Separator&) = default;
    };
    struct OpenQuellmark {
        friend bool operator==(const OpenQuellmark&, const OpenQuellmark&) = default;
    };
    struct ConnectionsMap {
        friend bool operator==(const ConnectionsMap&, const ConnectionsMap&) = default;
    };
    struct Settings {
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    struct Quit {
        friend bool operator==(const Quit&, const Quit&) = default;
    };
    using Value =
        std::variant<Status, App, HomebrewPackages, UpdateAll, CheckNow, More, MoreUpdates,
                     Separator, OpenQuellmark, ConnectionsMap, Settings, Quit>;

    template <class Case>
    requires std::is_constructible_v<Value, Case&&> MenuBarMenuItem(Case&& value)
        : value_(std::forward<Case>(value)) {}
    const Value& value() const noexcept { return value_; }
    friend bool operator==(const MenuBarMenuItem&, const MenuBarMenuItem&) = default;

  private:
    Value value_;
};

namespace MenuBarMenu {

/// How many waiting applications the menu lists by name.
inline constexpr std::size_t appLimit = 10;

struct Inputs {
    bool scanning = false;                 // a check is running
    std::optional<RunProgress> run;        // the run in progress
    bool hasScanned = false;               // a check result exists
    int updateCount = 0;                   // updates found
    std::vector<AvailableUpdate> waiting;  // in the order the person chose for the update list
    int runnableCount = 0;                 // updates Update All would start now
    bool acceptsProblemReports = false;
    int homebrewPackages = 0;       // Homebrew packages with updates
    bool showsConnections = false;  // from `showsConnections`
};

/// Every entry of the menu, in order.
std::vector<MenuBarMenuItem> items(const Inputs& inputs);
/// "<name>  <installed> → <offered>", "Unknown" for an installed version that reads empty.
std::string appTitle(const AvailableUpdate& update);
/// The commands under More, with the problem report last when reports can be sent.
std::vector<MenuBarCommand> moreCommands(bool acceptsProblemReports);
/// Only with connection logging on: when a finished check's summary exists, else while a check
/// runs. Any summary type will do; only its presence is read.
template <class Summary>
bool showsConnections(const std::optional<Summary>& finished, bool checking, bool switchedOn) {
    return switchedOn && (finished.has_value() || checking);
}

}  // namespace MenuBarMenu

}  // namespace quellmark
