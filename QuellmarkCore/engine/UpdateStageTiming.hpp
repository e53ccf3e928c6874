#pragma once
// How long one application's update spent in each stage, on the engine's clock (seconds). The
// engine begins and ends periods from its state changes and ends the technical detail of the
// diagnostic it records with `summaryLine`: "download 12.4s, verify 0.8s, install 2.1s".
//
// Thread contract: a plain value owned by its work item; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"

namespace quellmark {

struct UpdateStageTiming {
    using Stage = UpdateRunDiagnostic::Stage;

    struct StageDuration {
        Stage stage = Stage::inventory;
        double seconds = 0;  // never negative

        friend bool operator==(const StageDuration&, const StageDuration&) = default;
    };

    std::optional<Stage> current;
    double startedAt = 0;
    /// One entry per ended period, in the order they ended; never merged.
    std::vector<StageDuration> durations;

    /// Closes the open period, if any, and opens one for `stage` (also when it is the current
    /// stage: callers that want one continuous period compare first).
    void begin(Stage stage, double at);
    /// Closes the open period, if any.
    void end(double at);
    /// The ended periods as "download 12.4s, verify 0.8s"; nothing before the first one ends.
    std::optional<std::string> summaryLine() const;

    friend bool operator==(const UpdateStageTiming&, const UpdateStageTiming&) = default;

  private:
    void close(double at);
};

}  // namespace quellmark
