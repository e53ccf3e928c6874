#include "QuellmarkCore/viewmodels/AppListStatus.hpp"

#include "QuellmarkCore/support/TextValue.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/support/Wording.hpp"
#include "QuellmarkCore/viewmodels/SearchText.hpp"

#include <variant>

namespace quellmark {

std::string_view AppListStatus::rawValue() const noexcept {
    switch (value) {
    case updatesAvailable: return "updatesAvailable";
    case checkFailed: return "checkFailed";
    case notYetCovered: return "notYetCovered";
    case selfUpdating: return "selfUpdating";
    case appStoreManaged: return "appStoreManaged";
    case managedElsewhere: return "managedElsewhere";
    case noLongerUpdated: return "noLongerUpdated";
    case internalApps: return "internalApps";
    case developmentBuilds: return "developmentBuilds";
    case upToDate: return "upToDate";
    }
    return "upToDate";
}

std::optional<AppListStatus> AppListStatus::fromRawValue(std::string_view text) {
    return choiceWithRawValue<AppListStatus>(text);
}

std::string AppListStatus::title() const {
    switch (value) {
    case updatesAvailable: return tr("Updates Available");
    case checkFailed: return tr("Check Failed");
    case notYetCovered: return tr("Not Yet Covered");
    case selfUpdating: return tr("Self Updating");
    case appStoreManaged: return tr("App Store Managed");
    case managedElsewhere: return tr("Managed Elsewhere");
    case noLongerUpdated: return tr("No Longer Updated");
    case internalApps: return tr("Internal Apps");
    case developmentBuilds: return tr("Development Builds");
    case upToDate: return tr("Up to Date");
    }
    return tr("Up to Date");
}

AppListStatus AppListStatus::of(const ScanResult::StoredStatus& row) {
    using Kind = ScanResult::StoredStatus::Kind;
    switch (row.kind) {
    case Kind::upToDate: return upToDate;
    case Kind::updateAvailable: return updatesAvailable;
    case Kind::selfUpdating: return selfUpdating;
    case Kind::checkFailed: return checkFailed;
    case Kind::uncovered: return notYetCovered;
    case Kind::managed: break;
    }
    if (!row.managedBy) {
        return appStoreManaged;
    }
    return std::visit(
        Overloaded{
            [](const ManagedSource::Vendor&) { return AppListStatus(managedElsewhere); },
            [](const ManagedSource::Mdm&) { return AppListStatus(managedElsewhere); },
            [](const ManagedSource::Discontinued&) { return AppListStatus(noLongerUpdated); },
            [](const ManagedSource::CompanyInternal&) { return AppListStatus(internalApps); },
            [](const ManagedSource::DevelopmentBuild&) { return AppListStatus(developmentBuilds); },
            [](const ManagedSource::AppStore&) { return AppListStatus(appStoreManaged); },
            [](const ManagedSource::Setapp&) { return AppListStatus(appStoreManaged); },
        },
        row.managedBy->value());
}

std::string_view AppListShow::rawValue() const noexcept {
    return status_ ? status_->rawValue() : std::string_view("all");
}

std::optional<AppListShow> AppListShow::fromRawValue(std::string_view text) {
    if (text == "all") {
        return all();
    }
    if (const auto status = AppListStatus::fromRawValue(text)) {
        return only(*status);
    }
    return std::nullopt;
}

bool AppListShow::shows(const ScanResult::StoredStatus& row) const {
    return !status_ || AppListStatus::of(row) == *status_;
}

std::optional<std::string> AppListShow::emptyMessage(std::string_view search) const {
    if (!status_) {
        return std::nullopt;
    }
    const std::string title = status_->title();
    const std::string query = SearchText::trimmed(search, SearchText::Trim::whiteSpaceAndLineBreaks);
    if (!query.empty()) {
        return wording::filled(
            "All Apps is showing only %@, and none of those match \u201C%@\u201D. To see every "
            "app, choose View > Show > All Apps.",
            {title, query});
    }
    return wording::filled(
        "All Apps is showing only %@, which holds no apps. To see every app, choose View > Show > "
        "All Apps.",
        {title});
}

}  // namespace quellmark
