#pragma once
// Records what ended: every ended update's history record goes to the history file off the GUI
// thread, the records that wait at that moment in one write, and a record that could not be
// written is kept and written first the next time, so neither an outcome nor its undo is lost.
//
// Thread rule: `record` and `waitForWrites` from the main thread; the history file is written
// only on the recorder's one serial queue, where `written` is called after each batch (its owner
// brings the news to the main thread). The destructor waits for the queue.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "QuellmarkCore/history/HistoryRecord.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

class OutcomeRecorder {
  public:
    /// Appends the records to the history in one write; throws when it cannot write them.
    using Append = std::function<void(const std::vector<HistoryRecord>&)>;
    /// What one batch did: how many records reached the file, and whether some are kept back.
    struct Batch {
        std::size_t written = 0;
        bool failed = false;
    };

    OutcomeRecorder(Append append, std::function<void(const Batch&)> written);
    ~OutcomeRecorder();
    OutcomeRecorder(const OutcomeRecorder&) = delete;
    OutcomeRecorder& operator=(const OutcomeRecorder&) = delete;

    /// Queues the record; it is written with whatever else waits when the writer comes to it.
    void record(HistoryRecord record);
    /// Returns once every record given so far had its write (quitting, tests).
    void waitForWrites();

  private:
    void writeWaiting();

    Append append_;
    std::function<void(const Batch&)> written_;
    std::mutex mutex_;  // guards the two below
    std::vector<HistoryRecord> waiting_;
    bool scheduled_ = false;
    std::vector<HistoryRecord> unsaved_;  // the queue's own: failed records, oldest first
    SerialQueue queue_;                   // last: drained before the rest goes
};

}  // namespace quellmark
