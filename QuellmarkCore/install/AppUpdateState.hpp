#pragma once
// The state of one application in the update engine, as far as its neighbours tell the cases
// apart. The payloads of the cases (queue positions, progress, reasons, versions) come with the
// engine itself; until then this is the case alone, in the engine's order.
// Thread contract: a plain value; any thread.

#include <map>
#include <string>

namespace quellmark {

struct AppUpdateState {
    enum class Kind {
        queued,
        downloading,
        verifying,
        waitingOnDecision,
        waitingOnIdentifierDecision,
        queuedForReview,
        installed,
        installedUnchanged,
        skipped,
        failed,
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

    Kind kind = Kind::queued;

    friend bool operator==(const AppUpdateState&, const AppUpdateState&) = default;
};

/// What the engine answers for the states of every application it knows, by application id.
using AppUpdateStates = std::map<std::string, AppUpdateState>;

}  // namespace quellmark
