#pragma once
// The action column of an application row: what its stored status offers. An offered update
// shows the row action button (`RowActionChoice`, drawn by the row action view); every other
// status shows the one action that fits: stop ignoring, the Finder tag that hides the
// application, open it, open the App Store, the developer's page or the application's own
// updater, the menu of an application no source covers, or nothing.
// The caller reads the controller and the preferences into `StatusActionFacts`.
// Thread contract: plain values and pure functions; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/ManagedUpdater.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

namespace quellmark {

/// Where the application's coverage request stands (the first set of the controller holding it).
enum class CoverageRequestStanding { none, requested, sending, failed };

struct StatusActionFacts {
    ScanResult::StoredStatus status;
    std::vector<std::string> ignoredBundleIDs;
    std::vector<std::string> ignoredFinderTags;
    /// The application is being updated and cannot be opened now.
    bool beingUpdated = false;
    CoverageRequestStanding coverage = CoverageRequestStanding::none;
    /// Tests of the managed action (may be empty: nothing is installed, no file exists).
    ManagedRowAction::IsInstalled isInstalled;
    ManagedRowAction::FileExists fileExists;
};

struct StatusAction {
    enum class Kind {
        nothing,
        stopIgnoring,   // "Stop Ignoring"
        ignoredByTag,   // a label naming `tag`
        rowAction,      // the row action button of the offered update
        openApp,        // "Open App", disabled while being updated
        downloadPage,   // a menu button: face "Download Page" opens `address`; its item opens the app
        uncoveredMenu,  // a menu button: face "Open App" opens the app; `menu` holds the items
        openAppStore,   // opens the App Store's updates page
        openUpdater,    // opens `updater`, falling back to the application
        openPage,       // opens `address` ("Open <updater>", the developer's page, "Learn More")
    };

    struct MenuItem {
        enum class Kind {
            downloadPage,       // opens the vendor page
            homebrewHasThisApp, // disabled
            homebrewSwitch,     // the Homebrew switch item
            noBundleID,         // disabled
            coverage,           // asks for the confirmation, then requests coverage
            divider,
            addManualSource,    // the add-manual-source item for the application
        };
        Kind kind = Kind::divider;
        std::string title;
        bool enabled = true;
        friend bool operator==(const MenuItem&, const MenuItem&) = default;
    };

    Kind kind = Kind::nothing;
    std::string title;
    std::string help;
    bool enabled = true;
    std::optional<Url> address;
    std::optional<ManagedUpdater> updater;
    std::optional<std::string> tag;
    std::vector<MenuItem> menu;
    friend bool operator==(const StatusAction&, const StatusAction&) = default;

    /// The first rule that applies.
    static StatusAction choose(const StatusActionFacts& facts);
    /// The coverage item's title and whether it may be chosen.
    static std::string coverageTitle(CoverageRequestStanding standing);
    static bool coverageEnabled(CoverageRequestStanding standing);
    /// The label of an application a chosen Finder tag ignores, and its help.
    static std::string ignoredByTagText(const std::string& tag);
    static std::string ignoredByTagHelp(const std::string& tag);

    /// The confirmation before one application's coverage request is sent.
    struct CoverageConfirmation {
        std::string title;
        std::string message;
        std::string confirmTitle;  // names what is sent
        friend bool operator==(const CoverageConfirmation&, const CoverageConfirmation&) = default;
    };
    static CoverageConfirmation coverageConfirmation(const InstalledApp& app);

    static constexpr const char* openAppBusyHelp =
        "Available once Quellmark has finished updating this app";
    static constexpr const char* ownUpdaterHelp = "Open the app so its own updater can run";
    static constexpr const char* checksItselfHelp =
        "Open the app in case it checks for updates itself";
};

}  // namespace quellmark
