#include "QuellmarkCore/controller/OutcomeRecorder.hpp"

#include <exception>
#include <utility>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

OutcomeRecorder::OutcomeRecorder(Append append, std::function<void(const Batch&)> written)
    : append_(std::move(append)), written_(std::move(written)) {}

OutcomeRecorder::~OutcomeRecorder() {
    queue_.drain();
}

void OutcomeRecorder::record(HistoryRecord record) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(record));
        if (scheduled_) {
            return;  // the write already queued takes this one too
        }
        scheduled_ = true;
    }
    queue_.post([this] { writeWaiting(); });
}

void OutcomeRecorder::waitForWrites() {
    queue_.drain();
}

void OutcomeRecorder::writeWaiting() {
    {
        std::lock_guard lock(mutex_);
        scheduled_ = false;
        for (auto& record : waiting_) {
            unsaved_.push_back(std::move(record));
        }
        waiting_.clear();
    }
    Batch batch;
    if (!append_) {
        batch.failed = true;
    } else {
        try {
            append_(unsaved_);
            batch.written = unsaved_.size();
            unsaved_.clear();
        } catch (const std::exception& error) {
            Log::category("controller")
                .error("updates could not be saved to the history: {}", error.what());
            batch.failed = true;
        }
    }
    if (written_) {
        written_(batch);
    }
}

}  // namespace quellmark
