#pragma once
// The controller's scans and session start: whether the session began, how the last full scan
// went, the rescans running (full, per application) and what they found updated elsewhere, the
// generations of fetched histories and betas, and the services logged as missing.
//
// Thread rule: the main thread only. A rescan's blocking steps run as pool tasks kept here, whose
// answers come back through the main queue; the controller's destructor cancels and joins them
// before this owner goes.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/support/TaskPool.hpp"

#include "QuellmarkCore/controller/UpdateController.hpp"

namespace quellmark {

struct UpdateController::Scans {
    bool sessionBegun = false;
    bool lastScanFailed = false;
    int fullRescansAsking = 0;
    std::set<std::string> rescanningApps;
    std::vector<std::string> updatedElsewhere;
    std::map<std::string, std::string, std::less<>> updatedElsewhereLanded;
    std::optional<SessionServices::InstallerNotice> installerMigrationNotice;
    std::uint64_t historyGeneration = 0;
    std::uint64_t betaGeneration = 0;
    std::set<std::string> unavailableLogged;
    std::optional<Date> requestStatesTriedAt;
    std::vector<Task<void>> rescans;
};

}  // namespace quellmark
