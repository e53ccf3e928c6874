#pragma once
// The state of one application's update that the engine publishes, by application id, and the
// questions its readers ask of it: is it over, is it running, does it wait on the person, may it
// be stopped, and is it an App Store or Microsoft AutoUpdate run still going on.
//
// A case and its payload: only the fields the case names are set (the factories set nothing
// else), and equality compares the case and that case's payload alone.
//
// A skipped state carries a reason code beside its shown reason: the decisions compare the code,
// never the translated text, so a reason worded in another language still counts.
//
// Thread contract: a plain value; any thread.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/downloads/TransferProgress.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/models/StoreFollowUp.hpp"

namespace quellmark {

struct AppUpdateRowPresentation;

/// The sub-stage of verification.
enum class VerifyStage {
    unpacking,
    checkingSignature,
    assessing,  // the Gatekeeper assessment
};

struct AppUpdateState {
    enum class Kind {
        queued,                       // position
        downloading,                  // progress, absent before the first report
        verifying,                    // verifyStage
        waitingOnDecision,            // from, to: the two team identifiers
        waitingOnIdentifierDecision,  // from, to: the bundle identifiers; team
        queuedForReview,              // position
        installed,                    // version (may be empty), verified
        installedUnchanged,           // version (may be empty)
        skipped,                      // reason, skipReason
        failed,                       // reason, canOpenInstaller
        readyToInstall,
        waitingForCompanions,
        waitingForPassword,
        installing,
        installingStoppable,
        finishingSwap,
        waitingOnInstaller,
        waitingOnHandoffApproval,
        cancelled,
    };

    /// Why a skipped state was skipped, as far as decisions tell reasons apart.
    enum class SkipReason {
        other,           // any other sentence
        stillOpen,       // `stillOpenReason`
        installsOnQuit,  // `installsOnQuitReason`
        waitsForYou,     // `waitsForYouReason`
    };

    Kind kind = Kind::queued;
    int position = 0;
    std::optional<TransferProgress> progress{};
    VerifyStage verifyStage = VerifyStage::unpacking;
    std::string from{};
    std::string to{};
    std::string team{};
    std::string version{};
    bool verified = false;
    std::string reason{};
    SkipReason skipReason = SkipReason::other;
    bool canOpenInstaller = false;

    static AppUpdateState queued(int position);
    static AppUpdateState downloading(std::optional<TransferProgress> progress = std::nullopt);
    static AppUpdateState verifying(VerifyStage stage);
    static AppUpdateState waitingOnDecision(std::string from, std::string to);
    static AppUpdateState waitingOnIdentifierDecision(std::string from, std::string to,
                                                      std::string team);
    static AppUpdateState queuedForReview(int position);
    static AppUpdateState installed(std::string version, bool verified);
    static AppUpdateState installedUnchanged(std::string version);
    /// Skipped with a reason shown unchanged; `code` says which of the fixed reasons it is.
    static AppUpdateState skipped(std::string reason, SkipReason code = SkipReason::other);
    /// Skipped with one of the fixed reasons, worded in the current language.
    static AppUpdateState skipped(SkipReason code);
    static AppUpdateState failed(std::string reason, bool canOpenInstaller);
    /// A case without payload.
    static AppUpdateState plain(Kind kind);

    /// The fixed skip reasons, as shown.
    static std::string stillOpenReason();
    static std::string installsOnQuitReason();
    static std::string waitsForYouReason();

    /// installed, installedUnchanged, skipped, failed, cancelled.
    bool isTerminal() const noexcept;
    /// queued, downloading, verifying and every state of an install in progress.
    bool isActive() const noexcept;
    /// The decisions, the review queue, a hand-off, and a failure whose installer can still be
    /// opened.
    bool waitsOnPerson() const noexcept;
    bool isCancellable() const noexcept;
    /// Skipped because the app was still open, or left for the person in Quellmark.
    bool isSkipLeftForThePerson() const noexcept;
    /// Skipped to install once the app quits.
    bool installsWhenItQuits() const noexcept;

    /// Waiting on Microsoft AutoUpdate while its install is still going on.
    bool isRunningWithMicrosoft(const std::optional<UpdateRunDiagnostic>& diagnostic) const;
    /// Waiting on the App Store while its install is still going on.
    bool isRunningInStore(const std::optional<UpdateRunDiagnostic>& diagnostic) const;
    /// The App Store page to open after a store install that was skipped (the app's page unless
    /// the diagnostic names one) or failed (the Updates page unless it names one); nothing for
    /// any other state or a diagnostic of another provider or stage.
    std::optional<StoreFollowUp> storeFollowUp(
        const std::optional<UpdateRunDiagnostic>& diagnostic) const;

    /// The short label of the row (AppUpdateRowPresentation.cpp).
    std::string label() const;
    /// The progress lines while downloading with a progress; the label alone otherwise.
    std::vector<std::string> lines() const;
    /// The row as shown, knowing about App Store and Microsoft AutoUpdate runs.
    AppUpdateRowPresentation rowPresentation(
        const std::optional<UpdateRunDiagnostic>& diagnostic) const;

    friend bool operator==(const AppUpdateState& a, const AppUpdateState& b) noexcept;
};

/// What the engine answers for the states of every application it knows, by application id.
using AppUpdateStates = std::map<std::string, AppUpdateState>;

}  // namespace quellmark
