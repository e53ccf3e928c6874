#pragma once
// The one writer of one preferences file in this process. Every change goes through one
// read-modify-write cycle at a time, so the file's own changes by other writers are kept, and a
// change that could not be written is never lost quietly: it is kept in memory, applied to every
// record the writer hands out, written again before the next change, and `failing` says so until
// then (the person is told by whoever shows the writer's state).
//
// Thread rule: `write` and `reread` may be called from any thread and return at once; their file
// work runs on the writer's one serial queue, in the order given, and `done` is called there.
// `writeNow` runs the same cycle on the calling thread, which must not be the GUI thread.
// `failingChanged` is emitted on the thread whose cycle moved it. The destructor waits for the
// queued cycles.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/preferences/UpdatePreferences.hpp"
#include "QuellmarkCore/support/Signal.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class PreferenceWriter {
  public:
    using Change = std::function<void(UpdatePreferences&)>;

    /// What one cycle left: the record as written (or, when it failed, as read with every kept
    /// change applied) and the failure of this cycle's write.
    struct Outcome {
        UpdatePreferences record;
        /// Why the write failed; none when the file now holds every change.
        std::optional<std::string> error;
    };
    using Done = std::function<void(const Outcome&)>;

    explicit PreferenceWriter(std::filesystem::path file);
    ~PreferenceWriter();
    PreferenceWriter(const PreferenceWriter&) = delete;
    PreferenceWriter& operator=(const PreferenceWriter&) = delete;

    const std::filesystem::path& file() const noexcept { return file_; }

    /// Queues the change; `done` hears the outcome on the writer's queue.
    void write(Change change, Done done = {});
    /// Queues a read of the file, with the kept changes applied; also writes them again.
    void reread(Done done);
    /// The write cycle on the calling thread (never the GUI thread), in turn with the queue.
    Outcome writeNow(Change change);
    /// Returns once every queued cycle has run.
    void drain();

    /// Changes are held in memory because their write failed.
    bool failing() const;
    /// Emitted with the new `failing` when it moves.
    Signal<bool>& failingChanged() noexcept { return failingChanged_; }

  private:
    Outcome cycle(Change change);

    std::filesystem::path file_;
    mutable std::mutex mutex_;  // one cycle at a time; guards kept_
    std::vector<Change> kept_;
    Signal<bool> failingChanged_;
    SerialQueue queue_;  // last: drained before the rest goes
};

}  // namespace quellmark
