#pragma once
// What one security pass works on: a frozen snapshot of one scan's rows, each a subject, with the
// scan's Homebrew inventory. Every check receives the same pass. A pass has no equality of its
// own; whoever keeps results compares the subjects' keys.
//
// The validity of what a running pass reads (`SecurityCacheValidity`) is not part of the value:
// whoever runs the pass makes one for the run and hands it down explicitly with the work.
//
// Thread contract: a plain value, shared by copy between worker threads.

#include <optional>
#include <vector>

#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/security/reports/SecuritySubject.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct SecurityPass {
    Date scannedAt;
    /// In the scan's order; no row skipped or merged.
    std::vector<SecuritySubject> subjects;
    std::optional<HomebrewInventory> homebrew;

    /// The pass of `scan`: its time, one subject per row, its inventory.
    static SecurityPass of(const ScanResult& scan);
};

}  // namespace quellmark
