#include "QuellmarkCore/scanning/coordinator/SingleAppRescan.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark::SingleAppRescan {

using Kind = ScanResult::StoredStatus::Kind;

std::optional<InstalledApp> row(std::string_view rowID, std::span<const InstalledApp> apps) {
    for (const auto& app : apps) {
        if (app.id == rowID) {
            return app;
        }
    }
    return std::nullopt;
}

Availability availability(bool appBusy, bool checkingEveryApp, bool alreadyChecking) {
    if (alreadyChecking) {
        return Availability::alreadyChecking;
    }
    if (checkingEveryApp) {
        return Availability::checkingEveryApp;
    }
    if (appBusy) {
        return Availability::appBusy;
    }
    return Availability::available;
}

std::optional<RowLine> rowLine(bool rescanning, const std::optional<std::string>& note,
                               bool appRunning) {
    if (appRunning) {
        return std::nullopt;
    }
    if (rescanning) {
        return RowLine(RowLine::Checking{});
    }
    if (!note) {
        return std::nullopt;
    }
    return RowLine(RowLine::Unanswered{*note});
}

std::string unansweredNote(const ScanResult::StoredStatus& row,
                           const FailureSubtitle& failureSubtitle) {
    if (failureSubtitle) {
        if (auto subtitle = failureSubtitle(row)) {
            return *subtitle;
        }
    }
    if (row.errorDescription) {
        return *row.errorDescription;
    }
    return tr("No update source answered, so this row was left as it was");
}

bool replaces(const std::optional<ScanResult::StoredStatus>& stored,
              const ScanResult::StoredStatus& fresh) {
    if (fresh.kind != Kind::checkFailed || !stored) {
        return true;
    }
    return stored->kind != Kind::upToDate && stored->kind != Kind::updateAvailable;
}

}  // namespace quellmark::SingleAppRescan
