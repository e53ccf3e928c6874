#pragma once
// What the menu-bar item holds, without drawing it: the panel's buttons (`MenuBarCommands`) and
// headline (`MenuBarStatus`), and the plain menu's entries in order (`MenuBarMenu`), with whether
// either shows the connections entry. The caller gathers the arguments from the update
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

#include "QuellmarkCore/engine/RunProgress.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"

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

}  // namespace MenuBarStatus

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
