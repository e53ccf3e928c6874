#pragma once
// The one-line status under an update row. While the engine works on the application it shows
// the engine's state (`engineLine`: a strip, a download strip, a check mark with the state's
// label, or a coloured sentence); otherwise the resting sentence: why the update waits, what it
// will ask for, or what the person can do (the first of thirteen ordered rules), with the
// password clause added to a subtitle. The caller reads the controller into the facts
// (`UpdateController::rowStatusFacts`); nothing here asks anything.
// Thread contract: plain values and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/install/RefusedRelease.hpp"
#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"
#include "QuellmarkCore/preferences/PreferenceChoices.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"
#include "QuellmarkCore/viewmodels/DigestItem.hpp"

namespace quellmark {

/// What the controller knows about one row, read by the caller.
struct RowStatusFacts {
    AvailableUpdate update;
    /// The engine's state for the application (none: the row is at rest) and its diagnostic.
    std::optional<AppUpdateState> state;
    std::optional<UpdateRunDiagnostic> diagnostic;
    UpdateAttention attention = UpdateAttention::straightforward;
    bool thankedForReport = false;
    /// The row is the running program itself; `selfUpdateHold` is the hold's sentence, if any.
    bool isRunningCopy = false;
    std::optional<std::string> selfUpdateHold;
    /// Another copy of this program: the folder that holds the running bundle (empty when the
    /// running bundle is not known).
    std::optional<std::string> otherCopyOf;
    /// The refused release (its own refusal, else the remembered one); its sentence is the fuller
    /// one where the evidence allows ("needs macOS 15", not only "needs a newer macOS").
    std::optional<RefusedRelease> refusal;
    bool handsOffToVendor = false;
    bool opensForReview = false;
    bool blockedByIdentityChange = false;
    /// The recorded switch of signing developer, if any.
    std::optional<std::string> identityFrom;
    std::optional<std::string> identityTo;
    /// The update runs through Homebrew as a package that needs administrator rights.
    bool homebrewNeedsAdministrator = false;
    /// The home page of the stored status (used only without a download).
    std::optional<Url> storedHomePage;
    bool showRowNotes = true;
    /// "Installs automatically after <day>" while the update waits out the cooldown:
    /// `UpdateCooldown::rowLine` (schedules/unattended, an area above this one, so the caller
    /// fills it) with the preferences, the program's bundle identifier, the inventory's packages,
    /// a clock of the environment's `firstSeenOffers()` and the latest security results, and now.
    std::optional<std::string> cooldownLine;
    std::optional<AppStoreUpdateRoute::StoreReason> storeReason;  // App Store updates only
    bool passwordMayAsk = false;  // the password promise is "may ask"
    Date now;
    DigestItem::IsInstalled isInstalled;
};

/// The download strip: the bar's fraction (none: indeterminate) and the whole percent shown
/// beside it (none: no percentage).
struct DownloadStrip {
    std::optional<double> fraction;
    std::optional<int> percent;
    friend bool operator==(const DownloadStrip&, const DownloadStrip&) = default;

    /// From the engine's progress record (none before the first report).
    static DownloadStrip of(const std::optional<TransferProgress>& progress);
    /// "<n>%".
    std::optional<std::string> percentText() const;
    /// The percentage column grows with the text size.
    static double percentWidth(double textScale) { return 36 * textScale; }
    /// The strip's width, and the indeterminate strip's, lies between these.
    static constexpr double minimumWidth = 84;
    static constexpr double maximumWidth = 170;
};

struct RowStatusLine {
    enum class Colour { secondary, warning, danger, success };

    struct Resting {
        enum class Kind { sentence, attention, nothing };
        Kind kind = Kind::nothing;
        std::string text;
        Colour colour = Colour::secondary;
        UpdateAttention attention = UpdateAttention::straightforward;
        bool mayAsk = false;
        friend bool operator==(const Resting&, const Resting&) = default;

        /// The sentence's text, or the attention label's when it has one; else none.
        std::optional<std::string> spoken() const;
    };

    /// What the line shows while the engine works on the application.
    struct EngineLine {
        enum class Kind {
            strip,      // an indeterminate progress strip
            download,   // the download strip (`download`)
            installed,  // a check mark with `text`, in the success colour
            sentence,   // a caption of `text` in `colour`
        };
        Kind kind = Kind::strip;
        std::string text;
        Colour colour = Colour::secondary;
        DownloadStrip download;
        friend bool operator==(const EngineLine&, const EngineLine&) = default;
    };

    static Resting restingLine(const RowStatusFacts& facts);
    /// The line of one engine state; `identityLine` is the caller's for the application.
    static EngineLine engineLine(const AppUpdateState& state,
                                 const std::optional<UpdateRunDiagnostic>& diagnostic,
                                 const std::string& identityLine);

    /// The whole decision: the engine line while the facts hold a state, else the resting one.
    struct Shown {
        std::optional<EngineLine> engine;
        Resting resting;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    static Shown line(const RowStatusFacts& facts);

    /// "Now signed by <to>, was <from>" with a recorded switch, else a plain sentence.
    static std::string identityLine(const std::optional<std::string>& from,
                                    const std::optional<std::string>& to);

    /// The text with ", asks for your password" (or ", may ask …") when the update needs the
    /// password, can install, is not from the App Store and its download is not a package.
    static std::string withPasswordClause(const std::string& text, const AvailableUpdate& update,
                                          UpdateAttention attention, bool mayAsk);

    static constexpr const char* thankedLine = "Coverage request sent";
    static constexpr const char* ownUpdaterLine =
        "Installs through Quellmark's own updater and relaunches";
    static constexpr const char* administratorPasswordReason = "Needs your administrator password";
    /// Added to a failure's reason when the developer's installer can still be opened.
    static constexpr const char* openInstallerHint = "%@. Click Update to open the developer's installer";
};

}  // namespace quellmark
