#pragma once
// When a change of scan progress is worth announcing to assistive technologies again: at once
// for a new phase, total or repeat, but a mere rise of the count at most every `interval`.
// Pure; any thread. Times are seconds on the progress tracker's clock.

#include <optional>

#include "QuellmarkCore/scanning/coordinator/ScanProgress.hpp"

namespace quellmark {

struct ScanSpeech {
    /// The least time between two announcements that differ only in the count.
    static constexpr double interval = 3.0;

    /// Whether `progress` should be announced, given the last announced one (taken at
    /// `takenAt`) and the present moment. A clock that went back counts as time enough.
    static bool takes(const ScanProgress& progress, const std::optional<ScanProgress>& last,
                      std::optional<double> takenAt, double now);
};

}  // namespace quellmark
