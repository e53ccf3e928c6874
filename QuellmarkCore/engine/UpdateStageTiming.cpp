#include "QuellmarkCore/engine/UpdateStageTiming.hpp"

#include <fmt/format.h>

namespace quellmark {

void UpdateStageTiming::close(double at) {
    if (!current) {
        return;
    }
    const double elapsed = at - startedAt;
    // A clock that went backwards, or a difference that is not a number, counts as no time.
    durations.push_back({*current, elapsed >= 0 ? elapsed : 0.0});
}

void UpdateStageTiming::begin(Stage stage, double at) {
    close(at);
    current = stage;
    startedAt = at;
}

void UpdateStageTiming::end(double at) {
    close(at);
    current.reset();
}

std::optional<std::string> UpdateStageTiming::summaryLine() const {
    if (durations.empty()) {
        return std::nullopt;
    }
    std::string line;
    for (const auto& entry : durations) {
        if (!line.empty()) {
            line += ", ";
        }
        // fmt formats without a locale: always a full stop before the one decimal.
        line += fmt::format("{} {:.1f}s", update_run_stage::rawValue(entry.stage), entry.seconds);
    }
    return line;
}

}  // namespace quellmark
