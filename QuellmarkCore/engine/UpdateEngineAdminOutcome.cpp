// Turns what root answered for one item of the administrator batch into the item's final state,
// reading the version that actually landed unless root reported a failure.

#include <fmt/format.h>

#include "QuellmarkCore/downloads/Downloader.hpp"
#include "QuellmarkCore/engine/UpdateEngine.hpp"
#include "QuellmarkCore/engine/UpdateEngineLock.hpp"
#include "QuellmarkCore/install/AppFolderKind.hpp"
#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/privileged/PrivilegedSwap.hpp"
#include "QuellmarkCore/privileged/RootStep.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/versions/AppVersion.hpp"

namespace quellmark {

namespace {

constexpr std::string_view byHandNextAction =
    "Try again, or install this update by hand from the developer";

bool isNewerThanOffered(const InstalledApp& landed, const InstalledApp& offered) {
    if (landed.shortVersion.empty()) {
        return false;
    }
    const auto order = AppVersion::compare(landed.shortVersion, landed.buildVersion,
                                           offered.shortVersion, offered.buildVersion);
    if (order == ComparisonResult::descending) {
        return true;
    }
    return order == ComparisonResult::same && !landed.buildVersion.empty() &&
           !offered.buildVersion.empty() &&
           AppVersion::compare(landed.buildVersion, offered.buildVersion) ==
               ComparisonResult::descending;
}

const InstalledApp& before(const UpdateEngine::WorkItem& item) {
    return item.installedAtBatch ? *item.installedAtBatch : item.update.app;
}

std::filesystem::path recordedFolder(const InstalledApp& app) {
    const auto bundle = app.path.filePath().lexically_normal();
    return (bundle.has_filename() ? bundle : bundle.parent_path()).parent_path();
}

}  // namespace

void UpdateEngine::applyAdminOutcome(const std::string& id, std::optional<bool> ok,
                                     std::optional<std::string> diagnostic,
                                     std::optional<PrivilegedRoute> route,
                                     std::optional<InstallerSilence> silence,
                                     std::optional<std::int64_t> cutShort) {
    auto* item = find(id);
    if (!item) {
        return;
    }
    if (ok == false) {
        markAdminFailure(id, *item, std::move(diagnostic), route, std::nullopt, cutShort);
        return;
    }
    const bool reportedDone = ok.has_value();
    if (applyLandedVersion(id, *item, reportedDone) || refuseLandedDowngrade(id, *item)) {
        return;
    }
    if (reportedDone && !landedReading(id)) {
        // Root put the update in place and said so; an app whose version cannot be read now is
        // no failure to offer again. Record it as done and let a rescan read it afresh.
        Log::engine().notice("{}: installed by the administrator swap, version unreadable", id);
        recordSatisfied(id, SatisfiedRelease::of(item->update.release));
        const auto state = AppUpdateState::installed("", false);
        decideHelperRestart(id, state);
        set(id, state);
        if (item->quitByEngine) {
            relaunch(item->update.app);
        }
        deps_.install->noteMutation({id}, {});
        return;
    }
    markAdminFailure(id, *item, std::move(diagnostic), route, reportedDone ? std::nullopt : silence,
                     std::nullopt);
}

bool UpdateEngine::applyLandedVersion(const std::string& id, WorkItem& item, bool allowUnchanged) {
    const auto landed = landedReading(id);
    if (!landed || landedDowngrade(item, *landed)) {
        return false;
    }
    std::optional<AppUpdateState> state;
    if (isNewerThanOffered(*landed, item.update.app)) {
        recordIfStillOffered(id, item, landed);
        state = AppUpdateState::installed(landed->shortVersion,
                                          item.strategy != UpdateStrategy::silentPkg);
    } else if (allowUnchanged) {
        recordSatisfied(id, SatisfiedRelease::of(item.update.release));
        state = AppUpdateState::installedUnchanged(landed->shortVersion);
    } else {
        return false;
    }
    decideHelperRestart(id, *state);
    set(id, *state);
    if (item.quitByEngine) {
        relaunch(item.update.app);
    }
    return true;
}

std::optional<std::string> UpdateEngine::landedDowngrade(const WorkItem& item,
                                                         const InstalledApp& landed) {
    if (item.update.isRollback) {
        return std::nullopt;
    }
    const auto& was = before(item);
    return PayloadVersionPolicy::refusal({landed.shortVersion, landed.buildVersion},
                                         {was.shortVersion, was.buildVersion},
                                         item.update.release.buildIsSparkleVersion == true);
}

bool UpdateEngine::refuseLandedDowngrade(const std::string& id, WorkItem& item) {
    if (item.strategy != UpdateStrategy::silentPkg) {
        return false;
    }
    const auto landed = landedReading(id);
    if (!landed) {
        return false;
    }
    const auto sentence = landedDowngrade(item, *landed);
    if (!sentence) {
        return false;
    }
    const std::string packageWords =
        item.packagedVersion
            ? fmt::format("the package said it installs {} ({})",
                          item.packagedVersion->second.marketing,
                          item.packagedVersion->second.build)
            : std::string("the package named no version for this app before it ran");
    const auto& was = before(item);
    const auto detail =
        fmt::format("installer left {} ({}) where {} ({}) was installed; {}", landed->shortVersion,
                    landed->buildVersion, was.shortVersion, was.buildVersion, packageWords);
    fail(id, UpdateRunDiagnostic::Stage::install, *sentence,
         tr("Check again for a newer download from the developer"), detail, false);
    relaunchIfQuit(id);
    return true;
}

void UpdateEngine::markAdminFailure(const std::string& id, WorkItem& item,
                                    std::optional<std::string> diagnostic,
                                    std::optional<PrivilegedRoute> route,
                                    std::optional<InstallerSilence> silence,
                                    std::optional<std::int64_t> cutShort) {
    const bool vendorPackageAtHand = item.strategy == UpdateStrategy::silentPkg && item.payload;
    std::string summary;
    std::string nextAction;
    std::optional<std::string> detail;
    const auto step = diagnostic ? root_step::fromRawValue(*diagnostic) : std::nullopt;
    if (cutShort && step) {
        detail = fmt::format("administrator swap stopped at {}, ended after {} seconds",
                             *diagnostic, *cutShort);
        summary = root_step::sentence(*step, static_cast<double>(*cutShort));
        nextAction =
            tr("The installed app was left as it was. Try again, or install this update "
               "by hand from the developer");
    } else {
        bool folderCondition = false;
        std::optional<AppFolderReading> reading;
        if (diagnostic) {
            folderCondition = PrivilegedSwap::folderConditions().contains(*diagnostic);
            if (folderCondition || *diagnostic == "stage-payload" ||
                PrivilegedSwap::stagePayloadConditions().contains(*diagnostic)) {
                const auto folder = recordedFolder(item.update.app);
                reading = app_folder_kind::reading(folder.string(), app_folder_kind::facts(folder));
            }
            detail = "administrator swap stopped at " + *diagnostic;
            if (reading) {
                *detail += " (" + reading->words() + ")";
            }
        } else if (silence) {
            detail = std::string(installer_silence::detail(*silence));
        }
        if (vendorPackageAtHand) {
            summary = "the vendor installer reported an error";
        } else if (folderCondition && reading &&
                   reading->kind != AppFolderKind::applicationsFolder) {
            if (reading->isOnTheStartupDisk()) {
                summary =
                    tr("the part of the update that runs as an administrator could not "
                       "open the folder this app is in");
                nextAction =
                    tr("Move the app into the Applications folder, or install this "
                       "update by hand from the developer");
            } else {
                summary =
                    tr("this app is on another volume, and the part of the update that "
                       "runs as an administrator could not open the folder it is in");
                nextAction =
                    tr("Move the app into the Applications folder on this Mac's startup "
                       "disk, or install this update by hand from the developer");
            }
        } else {
            summary = tr("the administrator swap did not complete");
            nextAction = tr(byHandNextAction);
        }
    }
    if (vendorPackageAtHand) {
        // The package's own installer, already verified, is left for the person to open.
        fallBackToVendorInstaller(id, *item.payload, summary, UpdateRunDiagnostic::Stage::install,
                                  std::move(detail));
        return;
    }
    fail(id, UpdateRunDiagnostic::Stage::install, summary, nextAction, std::move(detail), false,
         route);
    relaunchIfQuit(id);
}

void UpdateEngine::recordIfStillOffered(const std::string& id, const WorkItem& item,
                                        std::optional<InstalledApp> landed) {
    if (!landed) {
        landed = landedReading(id);
    }
    if (!landed) {
        return;
    }
    if (auto satisfied = SatisfiedRelease::afterInstall(item.update, *landed)) {
        recordSatisfied(id, *satisfied);
    }
}

// --- Small verdicts the routes share ---

void UpdateEngine::concludeAsTheInstalledBuild(const std::string& id, const AvailableUpdate& update,
                                               const BundleVersionSnapshot& incoming,
                                               const std::string& detail, std::stop_token stop) {
    auto evidence = installedBuildEvidence(update, id, stop);
    Locked lock(*this);
    if (!find(id)) {
        return;
    }
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    const auto& offered = update.release.latestVersion;
    const bool hasEvidence = evidence.has_value();
    if (evidence) {
        // Kept so a later scan withholds this release until the download itself changes.
        RefusedRelease record;
        record.refusal = ReleaseRefusal::alreadyInstalled;
        record.version = offered;
        record.installedBuild = std::move(evidence);
        rememberRefusal(id, record);
    }
    const auto summary =
        wording::filled("Already installed: the developer's download for %@ reports itself as %@",
                        {offered, incoming.marketing});
    const auto nextAction =
        hasEvidence ? wording::filled(
                          "This Mac already has that build, so there is nothing to install. "
                          "Quellmark offers %@ again when that download changes",
                          {offered})
                    : wording::filled(
                          "This Mac already has that build, so there is nothing to install. "
                          "The server gave Quellmark no way to notice that download changing, "
                          "so %@ stays on offer",
                          {offered});
    closeTiming(id);
    diagnosticMap_.insert_or_assign(
        id, UpdateRunDiagnostic::continued(UpdateRunDiagnostic::Stage::verify, update.channel,
                                           summary, nextAction, withTiming(id, detail)));
    set(id, AppUpdateState::skipped(summary));
    relaunchIfQuit(id);
}

bool UpdateEngine::hasIndependentIntegrity(const AvailableUpdate& update) {
    const auto present = [](const std::optional<std::string>& text) {
        return text && !text->empty();
    };
    const auto& release = update.release;
    // An EdDSA signature counts only when the installed application holds the key to check it.
    return present(release.sha256) || present(release.sha512) ||
           (present(release.edSignature) && present(update.app.sparklePublicEDKey));
}

std::optional<std::string> UpdateEngine::reviewPin(const WorkItem& item,
                                                   const std::filesystem::path& payload) {
    if (!item.opensForReview || !item.artifact || item.artifact->sha256().empty() ||
        item.artifact->fileURL().filePath() != payload) {
        return std::nullopt;
    }
    return item.artifact->sha256();
}

std::map<std::string, std::string> UpdateEngine::hashes(
    const std::map<std::string, std::filesystem::path>& files) {
    std::map<std::string, std::string> digests;
    for (const auto& [key, file] : files) {
        try {
            digests.emplace(key, Downloader::sha256Hex(file));
        } catch (const std::exception&) {
            // An unreadable file has no digest; the caller holds its absence against it.
        }
    }
    return digests;
}

}  // namespace quellmark
