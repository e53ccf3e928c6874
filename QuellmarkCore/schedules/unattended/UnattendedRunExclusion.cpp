#include "QuellmarkCore/schedules/unattended/UnattendedRunExclusion.hpp"

#include "QuellmarkCore/engine/PackageReview.hpp"
#include "QuellmarkCore/install/TrustCheck.hpp"
#include "QuellmarkCore/models/HomebrewHandoff.hpp"
#include "QuellmarkCore/models/VersionJump.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark::UnattendedRunPolicy {

namespace {

bool isInstallerPackage(const AvailableUpdate& update) {
    return PackageReview::isPackage(update.release.downloadURL);
}

std::string refusedReleaseNote(const RefusedRelease& refused) {
    switch (refused.refusal) {
        case ReleaseRefusal::signedWorse:
            if (refused.failedCheck == TrustCheck::gatekeeper &&
                refused.gatekeeperRefusals.value_or(0) <= 2) {
                return wording::filled(
                    "The scheduled run leaves %@ out, because Gatekeeper refused it on this Mac. "
                    "It gets a fresh try a day after that.",
                    {refused.version});
            }
            break;
        case ReleaseRefusal::putBackByOwnUpdater:
            return wording::filled(
                "The scheduled run leaves %@ out, because the app put its previous version back "
                "after Quellmark installed it. A newer release gets a fresh try.",
                {refused.version});
        case ReleaseRefusal::alreadyInstalled:
            return wording::filled(
                "The scheduled run leaves %@ out, because this Mac already has the build in its "
                "download. It gets a fresh try when that download changes.",
                {refused.version});
        default:
            break;
    }
    return wording::filled(
        "The scheduled run leaves %@ out, because it cannot be installed on this Mac as "
        "published. A new build from the developer gets a fresh try.",
        {refused.version});
}

}  // namespace

bool operator==(const Exclusion& a, const Exclusion& b) {
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
        case Exclusion::Kind::refusedRelease:
            return a.refusal == b.refusal;
        case Exclusion::Kind::security:
            return a.securityReason == b.securityReason;
        case Exclusion::Kind::waitingOut:
            return a.until == b.until;
        default:
            return true;
    }
}

std::optional<std::string> Exclusion::note() const {
    switch (kind) {
        case Kind::refusedRelease:
            return refusal ? std::optional(refusedReleaseNote(*refusal)) : std::nullopt;
        case Kind::security:
            if (securityReason == SecurityAutomaticInstall::Reason::developerChanged) {
                return tr(
                    "This update is signed by a different developer than the copy you have. A "
                    "change of developer always waits for your review, so the scheduled run "
                    "leaves it to you.");
            }
            return tr(
                "Automatically install is set to Security updates only, and Quellmark knows of "
                "no security fix in this update, so the scheduled run leaves it to you.");
        case Kind::waitingOut:
            return wording::filled(
                "You chose to wait before new versions install automatically, so the scheduled "
                "run takes this one after %@. Update installs it now.",
                {UpdateCooldown::day(until)});
        case Kind::majorVersion:
            return tr(
                "This is a major version, and Include major versions in Update All is off, so "
                "the scheduled run leaves it out.");
        case Kind::vendorInstaller:
            return tr(
                "This release arrives as the developer's own installer, so the scheduled run "
                "leaves it to you.");
        case Kind::versionJump:
            return tr(
                "The installed version and the one offered are written as two different kinds of "
                "number. The developer may have changed how they number releases, or this may be "
                "the wrong version or the wrong app. Quellmark leaves this row out of Update All "
                "and out of scheduled runs, and its own Update button still works.");
        case Kind::needsAdministrator:
            return tr(
                "Installing this update needs administrator rights. The scheduled run does "
                "nothing that needs them, even with Quellmark's installer set up, so it leaves "
                "this one to you.");
        case Kind::opensForReview:
            return tr(
                "You chose to review installer packages before they run, so the scheduled run "
                "leaves this one to you.");
        case Kind::notInstallable:
        case Kind::quellmarkItself:
        case Kind::leftForPerson:
            break;
    }
    return std::nullopt;
}

std::optional<Exclusion> exclusion(const AvailableUpdate& update,
                                   const UpdatePreferences& preferences,
                                   const std::optional<std::string>& selfBundleID,
                                   const std::vector<HomebrewPackage>& packages,
                                   const SecurityResults* security,
                                   const UpdateCooldown::Clock* cooldown, Date now,
                                   const AdministratorTest& needsAdministrator) {
    const std::string& id = update.app.id;
    if (update.refusal) {
        return Exclusion::refused(*update.refusal);
    }
    const auto stored = preferences.refusedReleases.find(id);
    if (auto remembered = update.rememberedRefusal(stored == preferences.refusedReleases.end()
                                                       ? std::nullopt
                                                       : std::optional(stored->second),
                                                   now)) {
        return Exclusion::refused(std::move(*remembered));
    }
    if (!update.canInstall()) {
        return Exclusion::plain(Exclusion::Kind::notInstallable);
    }
    if (VersionJump::isImplausible(update)) {
        return Exclusion::plain(Exclusion::Kind::versionJump);
    }
    if (selfBundleID && *selfBundleID == id) {
        return Exclusion::plain(Exclusion::Kind::quellmarkItself);
    }
    if (security) {
        if (auto reason = SecurityAutomaticInstall::reason(
                update, preferences.automaticInstallScope, *security)) {
            return Exclusion::security(*reason);
        }
    }
    const bool routesThroughHomebrew =
        LibraryUpdatePresentation::routesThroughHomebrew(update, packages);
    const bool installerPackage = isInstallerPackage(update);
    const bool packageForReview = preferences.openPackagesForReview &&
                                  update.channel != UpdateChannel::appStore && installerPackage &&
                                  !routesThroughHomebrew;
    if (!packageForReview) {
        const auto known = preferences.knownAttention.find(id);
        if (known != preferences.knownAttention.end() &&
            known->second.attention == UpdateAttention::needsVendorInstaller &&
            known->second.version == update.release.latestVersion) {
            return Exclusion::plain(Exclusion::Kind::vendorInstaller);
        }
    }
    if (const auto majors = update.majorNumbers();
        majors && majors->installed < majors->offered && !preferences.updateAllIncludesMajors) {
        return Exclusion::plain(Exclusion::Kind::majorVersion);
    }
    if (preferences.unattendedOptOuts.contains(id)) {
        return Exclusion::plain(Exclusion::Kind::leftForPerson);
    }
    if (packageForReview) {
        return Exclusion::plain(Exclusion::Kind::opensForReview);
    }
    if (!routesThroughHomebrew &&
        (installerPackage || quellmark::needsAdministrator(needsAdministrator, update.app))) {
        return Exclusion::plain(Exclusion::Kind::needsAdministrator);
    }
    if (cooldown) {
        if (const auto until = UpdateCooldown::heldUntil(update, preferences, *cooldown, now)) {
            return Exclusion::waitingOut(*until);
        }
    }
    return std::nullopt;
}

bool installNeedsAdministrator(const AvailableUpdate& update, bool opensForReview,
                               const AdministratorTest& needsAdministrator) {
    if (opensForReview) {
        return false;
    }
    if (isInstallerPackage(update)) {
        return true;
    }
    return quellmark::needsAdministrator(needsAdministrator, update.app);
}

}  // namespace quellmark::UnattendedRunPolicy
