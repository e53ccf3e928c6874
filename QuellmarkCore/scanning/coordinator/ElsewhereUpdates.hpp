#pragma once
// Updates that landed outside the program. So far only the `Move` value that the scan cache
// records; detecting moves, the row a move leads to and the announcements come with the list
// models.
// Thread contract: a plain value; any thread.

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
};

}  // namespace quellmark
