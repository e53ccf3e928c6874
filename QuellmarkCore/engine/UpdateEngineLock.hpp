#pragma once
// Internal to the engine's sources: the engine's lock, taken by every public operation and by an
// item's task for its own steps. Taking it again on the thread that holds it means a synchronous
// dependency called back into the engine; that throws std::logic_error instead of deadlocking.

#include <mutex>
#include <stdexcept>
#include <thread>

#include "QuellmarkCore/engine/UpdateEngine.hpp"

namespace quellmark {

class UpdateEngine::Locked {
  public:
    explicit Locked(const UpdateEngine& engine) : engine_(engine) {
        if (engine_.holder_.load() == std::this_thread::get_id()) {
            throw std::logic_error("an update engine dependency called back into the engine");
        }
        lock_ = std::unique_lock(engine_.mutex_);
        engine_.holder_.store(std::this_thread::get_id());
    }
    ~Locked() { engine_.holder_.store(std::thread::id()); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    const UpdateEngine& engine_;
    std::unique_lock<std::mutex> lock_;
};

}  // namespace quellmark
