#pragma once
// Internal to the engine's sources: the engine's lock, taken by every public operation and by an
// item's task for its own steps. Taking it again on the thread that holds it means a synchronous
// dependency called back into the engine; that throws std::logic_error instead of deadlocking.
//
// A step under the lock never waits on a file or a child process: what it decides to remember
// (the preferences file) or to reopen is handed to `afterUnlock`, and the scope runs it once it
// let go of the lock, in the order the scopes ended across threads. Publishing the states waits
// for the end of the scope too, and, when the scope left such work, for that work: a reader that
// sees an ended state finds what it remembered already kept.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "QuellmarkCore/engine/UpdateEngine.hpp"

namespace quellmark {

class UpdateEngine::Locked {
  public:
    explicit Locked(const UpdateEngine& engine) : engine_(const_cast<UpdateEngine&>(engine)) {
        if (engine_.holder_.load() == std::this_thread::get_id()) {
            throw std::logic_error("an update engine dependency called back into the engine");
        }
        lock_ = std::unique_lock(engine_.mutex_);
        engine_.holder_.store(std::this_thread::get_id());
        engine_.scope_ = this;
    }
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    friend class UpdateEngine;

    void release() {
        engine_.scope_ = nullptr;
        engine_.holder_.store(std::thread::id());
        lock_.unlock();
    }

    UpdateEngine& engine_;
    std::unique_lock<std::mutex> lock_;
    std::vector<std::function<void()>> effects_;
    bool publishDue_ = false;
    /// Set on a thread while it runs a scope's effects: an effect that calls into the engine has
    /// its own effects run at once instead of waiting for a turn behind itself.
    inline static thread_local bool runningEffects = false;
};

}  // namespace quellmark
