#pragma once
// What a list of installed applications looks like to the update checks: the set of their
// bundle readings. Two fingerprints are equal exactly when no application was added, removed or
// changed in a way that matters to a check; the order of the applications plays no part.
// The background checker compares the fingerprint of a fresh listing with that of the latest
// cached scan to decide whether a folder change needs a pass.
// Thread contract: a plain value; any thread.

#include <unordered_set>
#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/scanning/BundleReading.hpp"

namespace quellmark {

struct ScanResult;

struct AppListFingerprint {
    std::unordered_set<BundleReading> entries;

    AppListFingerprint() = default;
    explicit AppListFingerprint(const std::vector<InstalledApp>& apps);
    /// The applications of the scan's rows.
    explicit AppListFingerprint(const ScanResult& scan);

    friend bool operator==(const AppListFingerprint&, const AppListFingerprint&) = default;
};

}  // namespace quellmark
