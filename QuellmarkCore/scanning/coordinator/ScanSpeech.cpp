#include "QuellmarkCore/scanning/coordinator/ScanSpeech.hpp"

namespace quellmark {

bool ScanSpeech::takes(const ScanProgress& progress, const std::optional<ScanProgress>& last,
                       std::optional<double> takenAt, double now) {
    if (!last || !takenAt) {
        return true;
    }
    if (progress.phase != last->phase) {
        return true;
    }
    if (progress == *last) {
        return false;
    }
    if (progress.total != last->total || progress.repeated != last->repeated) {
        return true;
    }
    return *takenAt > now || now - *takenAt >= interval;
}

}  // namespace quellmark
