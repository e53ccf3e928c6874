#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/support/Wording.hpp"

namespace quellmark {

namespace {

bool isStoreCopy(const InstalledApp& app) {
    return app.hasMASReceipt || app.isSetappManaged;
}

}  // namespace

std::optional<ManagedUpdater> ManagedRowAction::releaseUpdater(const AvailableUpdate& update) {
    if (update.release.downloadURL || isStoreCopy(update.app) ||
        update.channel == UpdateChannel::appStore || update.channel == UpdateChannel::community) {
        return std::nullopt;
    }
    return ManagedUpdaterCatalog::releaseUpdater(update.app.bundleID);
}

bool ManagedRowAction::opensItself(const AvailableUpdate& update) {
    const RemoteRelease& release = update.release;
    return update.selfUpdatingHint && !release.downloadURL && !release.releaseNotesURL &&
           !release.manualPage && !update.refusal && !isStoreCopy(update.app) &&
           update.channel != UpdateChannel::appStore &&
           update.channel != UpdateChannel::community &&
           update.channel != UpdateChannel::microsoftAutoUpdate && !releaseUpdater(update);
}

std::optional<ManagedRowAction> ManagedRowAction::forUpdate(const AvailableUpdate& update,
                                                            const IsInstalled& isInstalled) {
    if (auto updater = releaseUpdater(update);
        updater && updater->bundleID && isInstalled && isInstalled(*updater->bundleID)) {
        return openUpdater(std::move(*updater));
    }
    if (opensItself(update)) {
        return openApp();
    }
    return std::nullopt;
}

bool ManagedRowAction::isCataloguesUpdater(const ScanResult::StoredStatus& status) {
    if (!status.managedBy) {
        return false;
    }
    const auto* vendor = std::get_if<ManagedSource::Vendor>(&status.managedBy->value());
    if (vendor == nullptr) {
        return false;
    }
    const auto catalogued = ManagedUpdaterCatalog::updater(status.app.bundleID);
    return catalogued && *catalogued == vendor->updater;
}

bool ManagedRowAction::opensApp(const ScanResult::StoredStatus& status) {
    return isCataloguesUpdater(status) &&
           ManagedUpdaterCatalog::updaterIsTheApp(status.app.bundleID);
}

std::optional<ManagedRowAction> ManagedRowAction::forStatus(const ScanResult::StoredStatus& status,
                                                            const IsInstalled& isInstalled,
                                                            const FileExists& fileExists) {
    if (!status.managedBy) {
        return std::nullopt;
    }
    return std::visit(
        Overloaded{
            [&](const ManagedSource::Vendor& vendor) -> std::optional<ManagedRowAction> {
                if (opensApp(status)) {
                    return openApp();
                }
                if (vendor.updater.isOnThisMac(isInstalled, fileExists)) {
                    return openUpdater(vendor.updater);
                }
                if (vendor.updater.url) {
                    return openPage(*vendor.updater.url);
                }
                return nothing();
            },
            [&](const ManagedSource::Setapp&) -> std::optional<ManagedRowAction> {
                const ManagedUpdater& client = ManagedUpdaterCatalog::setapp();
                if (client.bundleID && isInstalled && isInstalled(*client.bundleID)) {
                    return openUpdater(client);
                }
                return nothing();
            },
            [](const auto&) -> std::optional<ManagedRowAction> { return std::nullopt; },
        },
        status.managedBy->value());
}

std::optional<std::string> ManagedRowAction::releaseUpdaterLine(const AvailableUpdate& update,
                                                                const IsInstalled& isInstalled) {
    const auto updater = releaseUpdater(update);
    if (!updater) {
        return std::nullopt;
    }
    if (isInstalled && updater->bundleID && !isInstalled(*updater->bundleID)) {
        return notOnThisMacLine(*updater);
    }
    return wording::filled("Updates through %@", {updater->name});
}

std::string ManagedRowAction::notOnThisMacLine(const ManagedUpdater& updater) {
    return wording::filled("Updates through %@, which is not on this Mac", {updater.name});
}

std::string ManagedRowAction::releaseUpdaterHelp(const ManagedUpdater& updater) {
    return wording::filled("Opens %@, which installs this developer's updates", {updater.name});
}

}  // namespace quellmark
