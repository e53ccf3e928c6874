#pragma once
// Updates that landed outside the program. So far the `Move` value that the scan cache records
// and the `Detection` the controller acts on; detecting moves, the row a move leads to and the
// announcements come with the list models.
// Thread contract: a plain value; any thread.

#include <vector>

#include "QuellmarkCore/models/InstalledApp.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"

namespace quellmark {

struct ElsewhereUpdates {
    /// A row that offered an update, and the application as found on disk now.
    struct Move {
        ScanResult::StoredStatus status;
        InstalledApp onDisk;
        friend bool operator==(const Move&, const Move&) = default;
    };
    /// What a look at the disk found: rows whose application moved to other versions, and
    /// whether rows' applications are gone.
    struct Detection {
        std::vector<Move> moved;
        bool gone = false;
        bool needsRescan() const noexcept { return gone || !moved.empty(); }
        friend bool operator==(const Detection&, const Detection&) = default;
    };
};

}  // namespace quellmark
