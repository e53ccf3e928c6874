// What a row's status line and action column read of the controller, and the action column's
// own controller calls (stop ignoring). The readings are gathered here once per redraw into
// plain facts; the decisions are `RowStatusLine` and `StatusAction`'s.
//
// Not read yet, because what answers them is not built: the own updater's hold explanation
// (`selfUpdateHold`), the App Store route decision and the home page of a stored status. Their facts stay empty, so the later rules decide.

#include <algorithm>

#include "QuellmarkCore/controller/ControllerOutcomes.hpp"
#include "QuellmarkCore/controller/UpdateController.hpp"

#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/schedules/unattended/UpdateCooldown.hpp"
#include "QuellmarkCore/support/AppIdentity.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/viewmodels/AppListModel.hpp"

namespace quellmark {

void UpdateController::noteReportSent(const std::string& id) {
    if (thankedForReport_.contains(id))
        return;
    willChange_.emit();
    thankedForReport_.insert(id);
}

std::optional<IdentitySwitch> UpdateController::identitySwitch(std::string_view id) const {
    if (const auto seen = outcomes_->identityChanges().find(id);
        seen != outcomes_->identityChanges().end()) {
        return IdentitySwitch{seen->second.from, seen->second.to};
    }
    if (const auto kept = prefs_.observedIdentities.find(std::string(id));
        kept != prefs_.observedIdentities.end()) {
        return kept->second;
    }
    return std::nullopt;
}

bool UpdateController::isSelf(const InstalledApp& app) {
    return isRunningCopy(app) || app.id == kBundleIdentifier;
}

RowStatusFacts UpdateController::rowStatusFacts(const AvailableUpdate& update,
                                                UpdateAttention attention,
                                                const DigestItem::IsInstalled& isInstalled) {
    const std::string& id = update.app.id;
    const std::vector<HomebrewPackage> packages = homebrewPackages();
    RowStatusFacts facts;
    facts.update = update;
    facts.attention = attention;
    facts.state = stateFor(id);
    facts.diagnostic = diagnosticFor(id);
    facts.thankedForReport = thankedForReport_.contains(id);
    facts.isRunningCopy = isRunningCopy(update.app);
    if (!facts.isRunningCopy && isSelf(update.app)) {
        const auto bundle = runningBundle();
        facts.otherCopyOf = bundle ? bundle->parent_path().string() : std::string();
    }
    facts.refusal = refusalFor(update);
    facts.handsOffToVendor = handsOffToVendor(update);
    const bool throughHomebrew = LibraryUpdatePresentation::routesThroughHomebrew(update, packages);
    // A package the person reviews in the vendor's installer, unless Homebrew runs the update.
    facts.opensForReview = prefs_.openPackagesForReview &&
                           PackageReview::isPackage(update.release.downloadURL) && !throughHomebrew;
    facts.blockedByIdentityChange = blocker(update) == UpdateAttention::identityChanged;
    if (const auto identity = identitySwitch(id)) {
        facts.identityFrom = identity->from;
        facts.identityTo = identity->to;
    }
    if (throughHomebrew) {
        const HomebrewHandoff handoff =
            LibraryUpdatePresentation::homebrewHandoff(update, packages);
        const HomebrewPackage* package = handoff.package();
        facts.homebrewNeedsAdministrator = package && package->needsAdministrator == true;
    }
    facts.showRowNotes = prefs_.showRowNotes;
    facts.passwordMayAsk = passwordPromise_.kind == PasswordPromise::Kind::mayAsk;
    facts.now = deps_.clock->now();
    // The security checks' results are not held by the controller yet: no update counts as a
    // security update that skips the wait.
    const UpdateCooldown::Clock cooldown{env_ ? env_->firstSeenOffers() : FirstSeenOffers{},
                                         SecurityResults{}};
    facts.cooldownLine = UpdateCooldown::rowLine(update, prefs_, std::string(kBundleIdentifier),
                                                 packages, cooldown, facts.now);
    facts.isInstalled = isInstalled;
    return facts;
}

StatusActionFacts UpdateController::statusActionFacts(
    const ScanResult::StoredStatus& status, const ManagedRowAction::IsInstalled& isInstalled,
    const ManagedRowAction::FileExists& fileExists) {
    StatusActionFacts facts;
    facts.status = status;
    facts.ignoredBundleIDs.assign(prefs_.ignoredBundleIDs.begin(), prefs_.ignoredBundleIDs.end());
    facts.ignoredFinderTags.assign(prefs_.ignoredFinderTags.begin(),
                                   prefs_.ignoredFinderTags.end());
    facts.beingUpdated = openAvailability(status.app.id) == OpenApp::Availability::beingUpdated;
    facts.isInstalled = isInstalled;
    facts.fileExists = fileExists;
    return facts;
}

}  // namespace quellmark
