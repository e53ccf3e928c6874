#include "QuellmarkCore/scanning/coordinator/ElsewhereRecording.hpp"

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

class UnavailableElsewhereRecording final : public ElsewhereRecording {
  public:
    std::optional<ElsewhereUpdates::Move> runningCopyMove(const ScanResult&,
                                                          const RunningCopy&) const override {
        Log::engine().notice(
            "the running copy was not checked against the stored scan: not available yet");
        return std::nullopt;
    }

    ScanResult recording(const ScanResult&,
                         std::span<const ElsewhereUpdates::Move>) const override {
        throw ElsewhereRecordingUnavailable();
    }
};

}  // namespace

std::shared_ptr<const ElsewhereRecording> ElsewhereRecording::unavailable() {
    static const auto instance = std::make_shared<const UnavailableElsewhereRecording>();
    return instance;
}

}  // namespace quellmark
