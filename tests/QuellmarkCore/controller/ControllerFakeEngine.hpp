#pragma once
// The engine as the controller's tests see it: records the test sets, a real run pause, and the
// batches, cancels and pause notices it was told, which a test waits for (a latch, never a sleep).

#include <condition_variable>
#include <functional>
#include <mutex>

#include "QuellmarkCore/controller/ControllerEngine.hpp"

namespace quellmark {
namespace {

class ControllerFakeEngine final : public ControllerEngine {
  public:
    EngineRecords records() override {
        std::lock_guard lock(mutex_);
        return records_;
    }
    /// Read with the next snapshot the engine reports.
    void setRecords(EngineRecords records) {
        std::lock_guard lock(mutex_);
        records_ = std::move(records);
    }
    void cancel(const std::string& id) override {
        std::lock_guard lock(mutex_);
        cancelled_.push_back({id});
        changed_.notify_all();
    }
    void cancelAll(const std::vector<std::string>& ids) override {
        std::lock_guard lock(mutex_);
        cancelled_.push_back(ids);
        changed_.notify_all();
    }
    std::shared_ptr<RunPause> runPause() override { return pause_; }
    void pauseChanged() override {
        std::lock_guard lock(mutex_);
        ++pauseChanges_;
        changed_.notify_all();
    }
    /// One hand-over of updates to the engine.
    struct Enqueued {
        std::vector<std::string> ids;
        EnginePolicy policy;
        std::set<std::string> preferHandoffFor;
        friend bool operator==(const Enqueued&, const Enqueued&) = default;
    };
    void enqueue(const std::vector<AvailableUpdate>& updates, const EnginePolicy& policy,
                 const std::set<std::string>& preferHandoffFor) override {
        std::lock_guard lock(mutex_);
        Enqueued call{{}, policy, preferHandoffFor};
        for (const auto& update : updates) {
            call.ids.push_back(update.app.id);
        }
        enqueued_.push_back(std::move(call));
        changed_.notify_all();
    }
    /// One note that an update goes on outside the engine.
    struct Noted {
        std::string id;
        UpdateRunDiagnostic::Stage stage;
        std::string summary;
        std::optional<std::string> nextAction;
        std::optional<std::string> technicalDetail;
        friend bool operator==(const Noted&, const Noted&) = default;
    };
    void noteContinuation(const std::string& id, UpdateRunDiagnostic::Stage stage,
                          const std::string& summary, std::optional<std::string> nextAction,
                          std::optional<std::string> technicalDetail) override {
        std::lock_guard lock(mutex_);
        noted_.push_back({id, stage, summary, std::move(nextAction), std::move(technicalDetail)});
        changed_.notify_all();
    }
    /// Waits until the engine was given `count` notes, and answers them.
    std::vector<Noted> waitForNotes(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return noted_.size() >= count; });
        return noted_;
    }
    std::vector<Noted> noted() {
        std::lock_guard lock(mutex_);
        return noted_;
    }
    std::vector<Enqueued> enqueued() {
        std::lock_guard lock(mutex_);
        return enqueued_;
    }
    /// Waits until the engine was handed `count` batches.
    bool waitForEnqueued(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30),
                                 [&] { return enqueued_.size() >= count; });
    }

    /// Each cancel as the list of ids it named, in order.
    std::vector<std::vector<std::string>> cancelled() {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    int pauseChanges() {
        std::lock_guard lock(mutex_);
        return pauseChanges_;
    }
    /// Waits until the engine has been told `cancels` cancels and `pauseChanges` pause notices.
    bool waitForCalls(std::size_t cancels, int pauseChanges) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            return cancelled_.size() >= cancels && pauseChanges_ >= pauseChanges;
        });
    }
    const std::shared_ptr<RunPause>& pause() const { return pause_; }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    EngineRecords records_;
    std::vector<std::vector<std::string>> cancelled_;
    std::vector<Enqueued> enqueued_;
    std::vector<Noted> noted_;
    int pauseChanges_ = 0;
    std::shared_ptr<RunPause> pause_ = std::make_shared<RunPause>();
};

}  // namespace
}  // namespace quellmark
