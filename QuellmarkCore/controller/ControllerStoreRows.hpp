#pragma once
// What the App Store and Microsoft rows of the controller ask of the window system and the
// desktop: the store's pages, the user's terminal and the confirmation before it runs a command,
// opening an application, the alert sound, and Microsoft AutoUpdate. The program gives the
// window-system parts; tests give recorders.
// Thread contract: every member is called on the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/outside/TerminalUpdateLauncher.hpp"
#include "QuellmarkCore/viewmodels/MicrosoftUpdateRoute.hpp"

namespace quellmark {

struct StoreRowServices {
    using Terminal = std::optional<TerminalHandoff::Terminal>;

    /// The application's page in the App Store, its Updates page without an identifier; whether
    /// it opened. Absent: nothing opens.
    std::function<bool(std::optional<std::int64_t>)> openAppStorePage;
    /// The App Store's Updates page; whether it opened. Absent: nothing opens.
    std::function<bool()> openAppStoreUpdates;
    /// The user's terminal. Absent: `TerminalHandoff::standard`.
    std::function<Terminal()> terminal;
    /// Shows the command the terminal would run and asks; true to go on. Absent: declined, so
    /// nothing runs in a terminal unasked.
    std::function<bool(const AppStoreUpdateRoute::Route&, const Terminal&)> confirmTerminal;
    /// Runs the route's command in the terminal; true when it started. Absent:
    /// `TerminalUpdateLauncher::open`.
    std::function<bool(const AppStoreUpdateRoute::Route&, const Terminal&)> openInTerminal;
    /// The known store tools that exist and are executable. Absent: read from the file system.
    std::function<std::set<std::filesystem::path>()> storeExecutables;
    /// Opens the application bundle. Absent: logged.
    std::function<void(const std::filesystem::path&)> openApplication;
    /// The alert sound. Absent: nothing is heard.
    std::function<void()> beep;
    /// How Microsoft AutoUpdate would update the application; none when it does not manage it.
    /// Absent: none (Microsoft AutoUpdate's registrations are not read on this system).
    std::function<std::optional<MicrosoftUpdateRoute>(const AvailableUpdate&)> microsoftRoute;
    /// Opens Microsoft AutoUpdate for the update. Absent: the row ends failed, saying the route
    /// is not available.
    std::function<void(const AvailableUpdate&)> openMicrosoftAutoUpdate;
};

}  // namespace quellmark
