#include "QuellmarkCore/support/CoalescedLoad.hpp"

#include "QuellmarkCore/support/Error.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace quellmark {
namespace {

using Instant = std::chrono::steady_clock::time_point;

// One load in flight: settled exactly once, by the task or, if the pool dropped the task unrun,
// by the destruction of its captures.
struct LoadFlight {
    bool done = false;
    CoalescedLoad::Value value;
    std::exception_ptr error;
};

}  // namespace

struct CoalescedLoad::State {
    State(Settings s, Work w, Settled d)
        : settings(std::move(s)), work(std::move(w)), settledHook(std::move(d)) {
        if (!settings.clock) {
            settings.clock = Clock::system();
        }
        if (!settings.pool) {
            settings.pool = &TaskPool::shared();
        }
    }

    Settings settings;  // never changed after construction
    Work work;
    Settled settledHook;

    mutable std::mutex mutex;
    std::condition_variable_any settled;
    Value value;
    std::optional<Instant> loadedAt;
    std::shared_ptr<LoadFlight> flight;  // present exactly while a load is unsettled
    Task<void> task;                     // the latest load, for joining at destruction
    std::optional<Instant> failedAt;
    std::exception_ptr lastError;

    void settle(LoadFlight& f, Value loaded, std::exception_ptr error) {
        {
            std::lock_guard lock(mutex);
            if (f.done) {
                return;
            }
            const Instant now = settings.clock->monotonicNow();
            if (error) {
                failedAt = now;
                lastError = error;
            } else {
                value = loaded;
                loadedAt = now;
                failedAt.reset();
                lastError = nullptr;
            }
        }
        if (settledHook) {
            try {
                settledHook(loaded, error);
            } catch (...) {
                // The hook reports; the outcome is stored whatever it does.
            }
        }
        {
            std::lock_guard lock(mutex);
            f.done = true;
            f.value = std::move(loaded);
            f.error = std::move(error);
            if (flight.get() == &f) {
                flight.reset();
            }
        }
        settled.notify_all();
    }
};

namespace {

// Held by the load task's captures: settles the flight when the task ran, and settles it as
// cancelled when the pool dropped the task without running it.
class LoadSettler {
  public:
    LoadSettler(std::shared_ptr<CoalescedLoad::State> state, std::shared_ptr<LoadFlight> flight)
        : state_(std::move(state)), flight_(std::move(flight)) {}
    ~LoadSettler() {
        if (!finished_) {
            state_->settle(*flight_, nullptr, std::make_exception_ptr(CancelledError()));
        }
    }
    LoadSettler(const LoadSettler&) = delete;
    LoadSettler& operator=(const LoadSettler&) = delete;

    void run(std::stop_token stop) {
        CoalescedLoad::Value loaded;
        std::exception_ptr error;
        try {
            loaded = state_->work(std::move(stop));
        } catch (...) {
            error = std::current_exception();
        }
        finished_ = true;
        state_->settle(*flight_, std::move(loaded), std::move(error));
    }

  private:
    std::shared_ptr<CoalescedLoad::State> state_;
    std::shared_ptr<LoadFlight> flight_;
    bool finished_ = false;
};

}  // namespace

CoalescedLoad::CoalescedLoad(Settings settings, Work work, Settled settled)
    : state_(std::make_shared<State>(std::move(settings), std::move(work), std::move(settled))) {}

CoalescedLoad::~CoalescedLoad() {
    Task<void> task;
    {
        std::lock_guard lock(state_->mutex);
        task = state_->task;
    }
    if (task.valid()) {
        task.cancel();
        try {
            task.wait();
        } catch (...) {
            // The load's outcome no longer matters to anyone.
        }
    }
}

CoalescedLoad::Value CoalescedLoad::stored() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
}

CoalescedLoad::Value CoalescedLoad::load(std::stop_token stop) {
    std::shared_ptr<LoadFlight> joined;
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        const Instant now = state_->settings.clock->monotonicNow();
        if (state_->value && state_->loadedAt &&
            now - *state_->loadedAt < state_->settings.cacheLifetime) {
            return state_->value;
        }
        if (state_->flight) {
            joined = state_->flight;
        } else if (state_->lastError && state_->failedAt &&
                   now - *state_->failedAt < state_->settings.failureLifetime) {
            std::rethrow_exception(state_->lastError);
        } else {
            joined = std::make_shared<LoadFlight>();
            state_->flight = joined;
            start = true;
        }
    }
    if (start) {
        // Submitted outside the lock: a pool that refuses the task destroys its captures at once,
        // and the settler then takes the lock.
        auto settler = std::make_shared<LoadSettler>(state_, joined);
        Task<void> task = state_->settings.pool->submit(
            [settler](std::stop_token token) { settler->run(std::move(token)); });
        std::lock_guard lock(state_->mutex);
        state_->task = std::move(task);
    }

    std::unique_lock lock(state_->mutex);
    {
        TaskPool::BlockingScope blocking;
        state_->settled.wait(lock, stop, [&] { return joined->done; });
    }
    if (!joined->done) {
        throw CancelledError();
    }
    if (joined->error) {
        std::rethrow_exception(joined->error);
    }
    return joined->value;
}

}  // namespace quellmark
