#include "QuellmarkCore/scanning/coordinator/AppListFingerprint.hpp"

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

AppListFingerprint::AppListFingerprint(const std::vector<InstalledApp>& apps) {
    entries.reserve(apps.size());
    for (const auto& app : apps) {
        entries.emplace(app);
    }
}

AppListFingerprint::AppListFingerprint(const ScanResult& scan) {
    entries.reserve(scan.statuses.size());
    for (const auto& row : scan.statuses) {
        entries.emplace(row.app);
    }
}

}  // namespace quellmark
