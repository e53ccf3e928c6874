#pragma once
// The one thing an update row offers at its trailing end: live progress while the engine works on
// the application, else the first of fifteen ordered rules (own update, landed version, App Store,
// Setapp, the application's own updater, Homebrew password and trust, Microsoft AutoUpdate, the
// refusals, an unverifiable download, force quit, update, no download). Also the progress content
// of an active state, the update button's wording and what a row without a download shows.
// The caller reads the controller and passes the facts; nothing here asks anything.
// Thread contract: plain values and pure functions; any thread.

#include <optional>
#include <string>

#include "QuellmarkCore/engine/AppUpdateRowPresentation.hpp"
#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/install/ReleaseRefusal.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/NoDownloadOffer.hpp"

namespace quellmark {

/// What the controller and the services know about one row, read by the caller.
struct RowActionFacts {
    AvailableUpdate update;
    std::optional<AppUpdateState> state;
    bool isRunningCopy = false;  // the update is for this program's own running copy
    std::optional<std::string> homebrewPasswordPackage;
    /// Only when the workspace still finds the untrusted source for the package.
    std::optional<std::string> homebrewTrustPackage;
    std::optional<ReleaseRefusal> refusal;
    bool offersForceQuit = false;
};

struct RowActionChoice {
    enum class Kind {
        progress,          // an active engine state: the progress content
        ownUpdate,         // 1 "Update Quellmark"
        landedVersion,     // 2 the installed version in the success colour
        appStore,          // 3 the App Store group
        setapp,            // 4 "Open Setapp"
        openApp,           // 5 "Open App"
        homebrewPassword,  // 6 the Homebrew password group
        homebrewTrust,     // 7 "Trust This Package…"
        microsoft,         // 8 Microsoft AutoUpdate's button
        nothing,           // 9, and 10 without a page
        viewRelease,       // 10 "View Release"
        refusalPage,       // 11 "Open Download Page", help the refusal's sentence
        unverifiedPage,    // 12 "Open Download Page" for an unverifiable download
        forceQuitMenu,     // 13 the update title as a menu with "Force Quit and Update…"
        update,            // 14 the main update button
        noDownload,        // 15 see `NoDownloadShown`
    };
    Kind kind = Kind::nothing;
    std::optional<std::string> text;        // the landed version
    std::optional<std::string> packageID;   // the Homebrew groups
    std::optional<Url> address;             // the pages of rules 10 to 12
    std::optional<std::string> help;        // the help of rules 10 to 12
    friend bool operator==(const RowActionChoice&, const RowActionChoice&) = default;

    static RowActionChoice choose(const RowActionFacts& facts);

    static constexpr const char* ownUpdateHelp =
        "Downloads and installs through Quellmark's own updater, then relaunches";
    static constexpr const char* unverifiedHelp =
        "Quellmark cannot verify this download, so it opens the developer's file for you to install";
    static constexpr const char* identityHelp = "This build is signed by a different developer";
    static constexpr const char* setappHelp = "Setapp installs this app's updates";
    static constexpr const char* openAppHelp = "Open the app so its own updater can run";
    static constexpr const char* openAppBusyHelp =
        "Available once Quellmark has finished updating this app";
};

/// The title and help of the update button (rules 13 and 14): the engine's wording, with the
/// identity help whenever the blocker is an identity change.
AppUpdateRowPresentation::Action rowUpdateWording(const AvailableUpdate& update, bool running,
                                                  bool handsOffToVendor, bool opensForReview,
                                                  std::optional<UpdateAttention> blocker);

/// What a row without a download shows (rule 15): a button with a target or a note.
struct NoDownloadShown {
    enum class Kind { openUpdater, viewRelease, openHomepage, note };
    Kind kind = Kind::note;
    std::string title;  // button title or note text
    std::string help;
    std::optional<Url> address;                // viewRelease, openHomepage
    std::optional<ManagedUpdater> updater;     // openUpdater
    friend bool operator==(const NoDownloadShown&, const NoDownloadShown&) = default;

    static NoDownloadShown of(const std::optional<NoDownloadOffer>& offer);
};

/// The trailing content while the engine works on the application.
struct RowProgressContent {
    enum class Kind {
        lines,               // downloading: the longest of `lines` that fits
        identityDecision,    // "Update" opening the identity review
        identifierDecision,  // "Update" opening the identifier review
        handoffDecision,     // "Update" opening the hand-off prompt
        waiting,             // the installer or store wait with "Check Now"
        label,               // the state's label
    };
    Kind kind = Kind::label;
    bool cancellable = false;
    friend bool operator==(const RowProgressContent&, const RowProgressContent&) = default;

    /// `homebrewPackage`: a running Homebrew operation covers the application; it can then only
    /// be cancelled while queued.
    static RowProgressContent of(const AppUpdateState& state, bool homebrewPackage);

    static constexpr const char* checkNowHelp = "Ask again whether the update has landed";
    static constexpr const char* handoffHelp = "Quellmark asks before the developer's installer opens";
};

/// The attention label's sentence; empty for `straightforward` (the label then draws nothing).
std::string attentionText(UpdateAttention attention, bool mayAsk);

}  // namespace quellmark
