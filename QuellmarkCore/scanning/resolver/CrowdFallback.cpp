// The resolver's closing-step look-ups: whether the crowd may stand in for the sources, the
// crowd offer and report, the catalogues' managed entries and the vendor's page.

#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/models/SupportedAppCatalog.hpp"
#include "QuellmarkCore/scanning/resolver/UpdateResolver.hpp"
#include "QuellmarkCore/models/VersionVerdicts.hpp"
#include "QuellmarkCore/sources/curated/ManagedSourceNaming.hpp"
#include "QuellmarkCore/sources/microsoft/MicrosoftOffice.hpp"

#include <array>

namespace quellmark {

namespace {

bool declinedAs(const UpdateResolver::DeclineMap& declines, UpdateChannel channel,
                SourceDeclinedKind kind) {
    auto found = declines.find(channel);
    return found != declines.end() && found->second == kind;
}

}  // namespace

bool UpdateResolver::crowdMayStandIn(const InstalledApp& app,
                                     const std::vector<SourceReport>& beside,
                                     const DeclineMap& declineKinds,
                                     const std::vector<UpdateChannel>& failedChannels,
                                     std::stop_token stop, const SourceContext& context) const {
    // Homebrew installed it, or a source failed and nobody knows whether it covers the app.
    if (app.homebrewToken || !failedChannels.empty()) {
        return false;
    }
    if (ManagedUpdaterCatalog::fallbackUpdater(app.bundleID)) {
        return false;
    }
    for (const auto& report : beside) {
        const auto& outcome = report.outcome.value;
        if (std::holds_alternative<SourceReport::Outcome::NoEntry>(outcome)) {
            continue;
        }
        if (const auto* off = std::get_if<SourceReport::Outcome::TurnedOff>(&outcome);
            off != nullptr && !off->version) {
            if (declinedAs(declineKinds, report.channel, SourceDeclinedKind::refused)) {
                return false;
            }
            continue;
        }
        // A source that answered anything else covers the application.
        if (!declinedAs(declineKinds, report.channel, SourceDeclinedKind::nothingToCompare)) {
            return false;
        }
    }
    if (catalogueManagedSource(app, stop, context)) {
        return false;
    }
    return crowdMayBeAsked(app);
}

bool UpdateResolver::crowdMayBeAsked(const InstalledApp& app) const {
    if (!read(crowdVersionsShown)) {
        return false;
    }
    if (app.hasMASReceipt || app.isSetappManaged) {
        return false;
    }
    return !MicrosoftOffice::isOfficeApp(app.bundleID);
}

std::optional<std::pair<UpdateChannel, ManagedSource>> UpdateResolver::catalogueManagedSource(
    const InstalledApp& app, std::stop_token stop, const SourceContext& context) const {
    for (UpdateChannel channel : std::array{UpdateChannel::curated, UpdateChannel::vesk}) {
        auto source = firstSource(channel);
        auto* naming = dynamic_cast<ManagedSourceNaming*>(source.get());
        if (naming == nullptr) {
            continue;
        }
        if (auto managed = naming->managedSource(app, stop, context)) {
            return std::pair{channel, std::move(*managed)};
        }
    }
    return std::nullopt;
}

std::optional<Url> UpdateResolver::firstVendorPage(const InstalledApp& app,
                                                   std::stop_token stop) const {
    if (auto page = SupportedAppCatalog::vendorPage(app.bundleID)) {
        return page;
    }
    for (const auto& service : vendorPages) {
        if (!service) {
            continue;
        }
        if (auto page = service->vendorPage(app, stop)) {
            return page;
        }
    }
    return std::nullopt;
}

std::optional<AvailableUpdate> UpdateResolver::crowdUpdate(const RemoteRelease& release,
                                                           const InstalledApp& app) {
    const auto verdict = VersionVerdicts::versionVerdict(release, app, UpdateChannel::community);
    if (verdict != VersionVerdicts::Verdict{.newer = true, .unknownBaseline = false}) {
        return std::nullopt;
    }
    // Other Macs' versions say that an update exists, not where a trustworthy copy of it is:
    // the offer is shown, never installed from.
    RemoteRelease shown = release;
    shown.downloadURL.reset();
    return AvailableUpdate(app, UpdateChannel::community, std::move(shown));
}

SourceReport UpdateResolver::crowdReport(const RemoteRelease& release) {
    SourceReport report;
    report.channel = UpdateChannel::community;
    report.outcome = SourceReport::Outcome::Version{release.latestVersion};
    report.homePage = release.homePage;
    report.latestReleaseDate = release.sourceLatestReleaseDate;
    report.sourceConfirmedAt = release.sourceConfirmedAt;
    return report;
}

}  // namespace quellmark
