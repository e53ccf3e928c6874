#pragma once
// Waiting for work on other threads by the events it reports, never by sleeping or polling.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "QuellmarkCore/support/Signal.hpp"

namespace quellmark::testing {

/// How long a test waits for something that should happen at once before it fails: generous,
/// only so that a broken test ends rather than hangs.
inline constexpr auto kPatience = std::chrono::seconds(30);

/// Blocks until `holds()` is true, checking it once now and again each time `changed` is
/// emitted; false when `kPatience` passed first. `holds` runs on the calling thread without any
/// lock of this wait, so it may read the object that emits.
inline bool untilChanged(Signal<>& changed, const std::function<bool()>& holds) {
    struct Latch {
        std::mutex mutex;
        std::condition_variable raised;
        std::uint64_t count = 0;
    } latch;
    const Connection connection = changed.connect([&latch] {
        {
            std::lock_guard lock(latch.mutex);
            ++latch.count;
        }
        latch.raised.notify_all();
    });
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::unique_lock lock(latch.mutex);
    for (;;) {
        // Read before checking, so a change during the check is not missed.
        const std::uint64_t seen = latch.count;
        lock.unlock();
        if (holds()) {
            return true;
        }
        lock.lock();
        if (!latch.raised.wait_until(lock, deadline, [&] { return latch.count != seen; })) {
            return false;
        }
    }
}

}  // namespace quellmark::testing
