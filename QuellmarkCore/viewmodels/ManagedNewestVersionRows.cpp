#include "QuellmarkCore/viewmodels/ManagedNewestVersionRows.hpp"

#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/ManagedRowAction.hpp"

#include <algorithm>

namespace quellmark::ManagedNewestVersion {

using Kind = ScanResult::StoredStatus::Kind;

std::optional<SourceReport> report(const ScanResult::StoredStatus& status) {
    const bool qualifies =
        (status.kind == Kind::managed && ManagedRowAction::isCataloguesUpdater(status)) ||
        (status.update && isOwnUpdatersUpdate(*status.update));
    if (!qualifies || !ManagedUpdaterCatalog::updaterIsTheApp(status.app.bundleID) ||
        !status.sourceReports) {
        return std::nullopt;
    }
    const auto& reports = *status.sourceReports;
    auto first = std::find_if(reports.begin(), reports.end(), [](const SourceReport& each) {
        return each.channel == UpdateChannel::homebrew;
    });
    if (first == reports.end()) {
        return std::nullopt;
    }
    return *first;
}

std::optional<Newer> newer(const ScanResult::StoredStatus& status) {
    if (status.kind != Kind::managed || status.update || !status.managedBy) {
        return std::nullopt;
    }
    const auto* vendor = std::get_if<ManagedSource::Vendor>(&status.managedBy->value());
    if (vendor == nullptr) {
        return std::nullopt;
    }
    const auto found = report(status);
    if (!found) {
        return std::nullopt;
    }
    const auto* version = std::get_if<SourceReport::Outcome::Version>(&found->outcome.value);
    if (version == nullptr || !isNewerThanInstalled(version->version, status.app.shortVersion)) {
        return std::nullopt;
    }
    return Newer{version->version, vendor->updater};
}

std::optional<std::string> rowLine(const ScanResult::StoredStatus& status) {
    const auto found = newer(status);
    if (!found) {
        return std::nullopt;
    }
    return wording::filled("Managed by %@ \u00b7 %@ available",
                           {found->updater.name, found->version});
}

std::optional<std::string> explainer(const ScanResult::StoredStatus& status) {
    const auto found = newer(status);
    if (!found) {
        return std::nullopt;
    }
    const std::string name = status.app.displayName();
    return wording::filled(
        "%@ updates %@. Homebrew's catalogue lists %@, newer than the copy on this Mac. "
        "Quellmark shows it for information only: it does not install it, and it leaves it out "
        "of Updates, Update All and every count.",
        {found->updater.name, name, found->version});
}

}  // namespace quellmark::ManagedNewestVersion
