#pragma once
// What the scan cache asks of the list models about updates that landed outside the program:
// whether the stored scan shows the running copy of the program with an update it already has,
// and the stored scan with such moves recorded. Both are pure functions of their arguments.
//
// `unavailable()` stands in until the list models answer: it finds no move for the running copy
// (and logs that the check did not run) and refuses to record moves with
// `ElsewhereRecordingUnavailable`.
// Thread contract: implementations are stateless; any thread.

#include <memory>
#include <optional>
#include <span>

#include "QuellmarkCore/scanning/RunningCopy.hpp"
#include "QuellmarkCore/scanning/coordinator/ScanResult.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/scanning/coordinator/ElsewhereUpdates.hpp"

namespace quellmark {

class ElsewhereRecording {
  public:
    virtual ~ElsewhereRecording() = default;

    /// The move of the running copy: the first row offering an update at the running copy's
    /// place, when the copy on disk carries other versions than that row.
    virtual std::optional<ElsewhereUpdates::Move> runningCopyMove(
        const ScanResult& scan, const RunningCopy& running) const = 0;
    /// The scan with the moves recorded, in order; equal to `scan` when none applies.
    virtual ScanResult recording(const ScanResult& scan,
                                 std::span<const ElsewhereUpdates::Move> moves) const = 0;

    static std::shared_ptr<const ElsewhereRecording> unavailable();
};

/// Recording moves was asked for before the list models can do it.
class ElsewhereRecordingUnavailable : public QuellmarkError {
  public:
    ElsewhereRecordingUnavailable()
        : QuellmarkError(tr("Recording updates made outside Quellmark is not available yet.")) {}
};

}  // namespace quellmark
