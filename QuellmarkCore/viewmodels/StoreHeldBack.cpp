#include "QuellmarkCore/viewmodels/StoreHeldBack.hpp"

#include "QuellmarkCore/models/ManagedUpdaterCatalog.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Wording.hpp"

#include <algorithm>
#include <variant>

namespace quellmark {
namespace {

/// The first App Store report of an App Store-managed row, when it withholds a named version.
const SourceReport* heldBackReport(const ScanResult::StoredStatus& status) {
    if (status.kind != ScanResult::StoredStatus::Kind::managed || !status.managedBy ||
        !std::holds_alternative<ManagedSource::AppStore>(status.managedBy->value()) ||
        !status.sourceReports) {
        return nullptr;
    }
    const auto& reports = *status.sourceReports;
    const auto report = std::find_if(reports.begin(), reports.end(), [](const SourceReport& r) {
        return r.channel == UpdateChannel::appStore;
    });
    if (report == reports.end()) {
        return nullptr;
    }
    const auto* withheld = std::get_if<SourceReport::Outcome::Withheld>(&report->outcome.value);
    if (!withheld || withheld->version.empty()) {
        return nullptr;
    }
    return &*report;
}

const std::string& heldBackVersionOf(const SourceReport& report) {
    return std::get<SourceReport::Outcome::Withheld>(report.outcome.value).version;
}

}  // namespace

std::optional<StoreHeldBack::NeedsMacOS> StoreHeldBack::heldBack(
    const ScanResult::StoredStatus& status) {
    const SourceReport* report = heldBackReport(status);
    if (!report || !report->requiresMacOS || report->requiresMacOS->empty()) {
        return std::nullopt;
    }
    return NeedsMacOS{heldBackVersionOf(*report), *report->requiresMacOS};
}

std::optional<std::string> StoreHeldBack::heldBackForAppleSilicon(
    const ScanResult::StoredStatus& status) {
    const SourceReport* report = heldBackReport(status);
    if (!report || !report->requiresAppleSilicon) {
        return std::nullopt;
    }
    return heldBackVersionOf(*report);
}

std::optional<std::string> StoreHeldBack::heldBackAsNotOfferedForMac(
    const ScanResult::StoredStatus& status) {
    const SourceReport* report = heldBackReport(status);
    if (!report || !report->notOfferedForMac) {
        return std::nullopt;
    }
    return heldBackVersionOf(*report);
}

std::optional<std::string> StoreHeldBack::heldBackVersion(const ScanResult::StoredStatus& status) {
    if (const auto macOS = heldBack(status)) {
        return macOS->version;
    }
    if (auto version = heldBackForAppleSilicon(status)) {
        return version;
    }
    return heldBackAsNotOfferedForMac(status);
}

std::optional<std::string> StoreHeldBack::rowLine(const ScanResult::StoredStatus& status) {
    if (const auto macOS = heldBack(status)) {
        return wording::filled("Managed by the App Store \u00B7 %@ needs macOS %@",
                               {macOS->version, macOS->requiresMacOS});
    }
    if (const auto version = heldBackForAppleSilicon(status)) {
        return wording::filled("Managed by the App Store \u00B7 %@ needs an Apple silicon Mac",
                               {*version});
    }
    if (const auto version = heldBackAsNotOfferedForMac(status)) {
        return wording::filled("Managed by the App Store \u00B7 %@ is not offered for the Mac",
                               {*version});
    }
    return std::nullopt;
}

std::vector<ScanResult::StoredStatus> TestFlightList::visible(
    const std::vector<ScanResult::StoredStatus>& statuses) {
    std::vector<ScanResult::StoredStatus> out;
    std::copy_if(statuses.begin(), statuses.end(), std::back_inserter(out),
                 [](const ScanResult::StoredStatus& status) { return status.app.isTestFlightBuild; });
    return out;
}

std::size_t TestFlightList::count(const std::vector<ScanResult::StoredStatus>& statuses) {
    return static_cast<std::size_t>(
        std::count_if(statuses.begin(), statuses.end(), [](const ScanResult::StoredStatus& status) {
            return status.app.isTestFlightBuild;
        }));
}

std::string TestFlightList::explainer() {
    return tr(
        "TestFlight installed these apps and installs their beta updates. Quellmark cannot tell "
        "you whether a newer beta is waiting, because TestFlight keeps its build numbers to "
        "itself. Open TestFlight to see what is ready for you.");
}

std::string TestFlightList::emptyMessage() {
    return tr("No app on this Mac was installed by TestFlight.");
}

const ManagedUpdater& TestFlightList::updater() {
    return ManagedUpdaterCatalog::testFlight();
}

}  // namespace quellmark
