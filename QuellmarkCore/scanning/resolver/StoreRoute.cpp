// App Store applications: the store updates them, so only the store's own release is asked for,
// to show its version, offer an update through the store, or say why a newer one is not offered
// on this Mac. A failing store lookup is told in the report only: an App Store application is
// never shown as failed.

#include "QuellmarkCore/sources/ReasonSentences.hpp"
#include "QuellmarkCore/scanning/resolver/ReleaseDecisions.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

namespace {

SourceReport storeReport(SourceReport::Outcome outcome) {
    SourceReport report;
    report.channel = UpdateChannel::appStore;
    report.outcome = std::move(outcome);
    return report;
}

/// A withheld or version report with the store's dates and lookup gap.
SourceReport datedReport(const RemoteRelease& release, SourceReport::Outcome outcome) {
    SourceReport report = storeReport(std::move(outcome));
    report.latestReleaseDate =
        release.sourceLatestReleaseDate ? release.sourceLatestReleaseDate : release.storeReleasedAt;
    report.sourceConfirmedAt = release.sourceConfirmedAt;
    report.storeLookupGap = release.storeLookupGap;
    return report;
}

/// The store's facts only: an update through the store never carries a download of ours.
RemoteRelease storeFacts(const RemoteRelease& from) {
    RemoteRelease release;
    release.latestVersion = from.latestVersion;
    release.sha256 = from.sha256;
    release.sha512 = from.sha512;
    release.edSignature = from.edSignature;
    release.releaseNotesURL = from.releaseNotesURL;
    release.fileSizeBytes = from.fileSizeBytes;
    release.minSystemVersion = from.minSystemVersion;
    release.isSelfUpdating = from.isSelfUpdating;
    release.buildVersion = from.buildVersion;
    release.releaseNotesText = from.releaseNotesText;
    release.versionIsBuildNumber = from.versionIsBuildNumber;
    release.storeID = from.storeID;
    release.stability = from.stability;
    release.storeReleasedAt = from.storeReleasedAt;
    release.storeRecordIsIOSApp = from.storeRecordIsIOSApp;
    release.storeOffer = from.storeOffer;
    release.storePageNamesNoMac = from.storePageNamesNoMac;
    release.storeReleaseID = from.storeReleaseID;
    release.marketingVersion = from.marketingVersion;
    release.readForMacOSMajor = from.readForMacOSMajor;
    release.sourceLatestReleaseDate = from.sourceLatestReleaseDate;
    release.sourceConfirmedAt = from.sourceConfirmedAt;
    return release;
}

}  // namespace

UpdateResolver::Resolution UpdateResolver::resolveStoreApp(const InstalledApp& app,
                                                           std::stop_token stop,
                                                           const SourceContext& context) const {
    const AppStatus managed = AppStatus::Managed{app, ManagedSource::appStore()};
    if (!store) {
        // Reading as "looked after by the store" would hide that nobody asked the store.
        return Resolution{
            AppStatus::CheckFailed{app,
                                   tr("Could not check ") + displayName(UpdateChannel::appStore)},
            {},
            {storeReport(SourceReport::Outcome::Failed{ReasonSentences::storeSourceUnavailable()})},
            std::nullopt};
    }
    const auto outcome = ask(store, app, stop, context);
    if (const auto* failed = std::get_if<SourceOutcome::Failed>(&outcome.value)) {
        return Resolution{managed,
                          {},
                          {storeReport(SourceReport::Outcome::Failed{failed->reason})},
                          std::nullopt};
    }
    if (const auto* declined = std::get_if<SourceOutcome::Declined>(&outcome.value)) {
        return Resolution{managed,
                          {},
                          {storeReport(SourceReport::Outcome::Failed{declined->declined.reason()})},
                          std::nullopt};
    }
    const auto* answered = std::get_if<SourceOutcome::Answered>(&outcome.value);
    if (answered == nullptr) {
        return Resolution{
            managed, {}, {storeReport(SourceReport::Outcome::NoEntry{})}, std::nullopt};
    }
    const RemoteRelease& release = answered->release;
    const bool newer = VersionVerdicts::storeReleaseIsNewer(release, app);
    const SourceReport versionReport =
        datedReport(release, SourceReport::Outcome::Version{release.latestVersion});
    const auto withheld = [&](std::string reason) {
        return SourceReport::Outcome::Withheld{release.latestVersion, std::move(reason)};
    };

    if (auto refusal = ReleaseDecisions::heldBackForMacOS(release)) {
        if (!newer) {
            return Resolution{managed, {}, {versionReport}, std::nullopt};
        }
        const std::string macOS = refusal->requiresMacOS.value_or("");
        SourceReport report =
            storeReport(withheld(ReasonSentences::storeNeedsNewerMacOSReason(macOS)));
        report.requiresMacOS = macOS;
        return Resolution{managed, {}, {report}, std::nullopt};
    }
    if (release.needsAppleSilicon.value_or(false)) {
        if (!newer) {
            return Resolution{managed, {}, {versionReport}, std::nullopt};
        }
        SourceReport report =
            datedReport(release, withheld(ReasonSentences::appleSiliconOnlyReason()));
        report.requiresAppleSilicon = true;
        return Resolution{managed, {}, {report}, std::nullopt};
    }
    if (release.storeOffer == StoreOfferVerdict::notOfferedHere &&
        release.storePageNamesNoMac.value_or(false)) {
        if (!newer) {
            return Resolution{managed, {}, {versionReport}, std::nullopt};
        }
        SourceReport report =
            datedReport(release, withheld(ReasonSentences::noLongerOfferedForMacReason()));
        report.notOfferedForMac = true;
        return Resolution{managed, {}, {report}, std::nullopt};
    }
    if (!newer) {
        return Resolution{managed, {}, {versionReport}, std::nullopt};
    }
    AvailableUpdate update(app, UpdateChannel::appStore, storeFacts(release));
    return Resolution{
        AppStatus::UpdateAvailable{std::move(update)}, {}, {versionReport}, std::nullopt};
}

}  // namespace quellmark
