#pragma once
// One expensive value loaded on demand and shared: the signed documents and the cask index are
// read through it.
//
// `load` answers from memory while the last value is younger than the cache lifetime; otherwise it
// joins the load already running; otherwise, within the failure lifetime after a failed load, it
// throws that same error again without starting work; otherwise it starts one load on the pool.
// A failed load never replaces the stored value, but a stale value is never an answer to a failed
// reload. Ages are measured on the injected clock's monotonic time.
//
// Thread contract: `load` and `stored` may be called from any thread at once. One private mutex
// guards the stored value, the failure and the load in flight; it is never held while the work
// runs or while `settled` is called. The load runs as a pool task that holds only the shared state,
// so a caller whose stop is requested stops waiting (CancelledError) while the load runs on and
// its result is kept for later callers. `settled` runs on the load's pool thread once the outcome
// is stored and before any waiter is answered. The destructor cancels a load still running and
// waits for it.

#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>

namespace quellmark {

/// How long the program keeps a shared document (the signed catalogues, the cask index), and how
/// long it repeats a failed load before asking again.
inline constexpr std::chrono::duration<double> kSharedLoadCacheLifetime{21'600.0};
inline constexpr std::chrono::duration<double> kSharedLoadFailureLifetime{60.0};

class CoalescedLoad {
  public:
    using Value = std::shared_ptr<const void>;
    /// Produces the value; throws the load's failure.
    using Work = std::function<Value(std::stop_token)>;
    /// Told the outcome of every load: the value, or the error (exactly one is set).
    using Settled = std::function<void(const Value&, const std::exception_ptr&)>;

    struct Settings {
        std::chrono::duration<double> cacheLifetime{0};
        std::chrono::duration<double> failureLifetime{0};
        std::shared_ptr<Clock> clock;  // null: the system clock
        TaskPool* pool = nullptr;      // null: the shared pool
    };

    CoalescedLoad(Settings settings, Work work, Settled settled = {});
    ~CoalescedLoad();
    CoalescedLoad(const CoalescedLoad&) = delete;
    CoalescedLoad& operator=(const CoalescedLoad&) = delete;

    /// The fresh value, the outcome of the load in flight or of a new one; throws the load's
    /// failure, the remembered failure, or `CancelledError` when `stop` is requested while
    /// waiting.
    Value load(std::stop_token stop);

    /// The last value a load produced, fresh or stale; null before the first success.
    Value stored() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

/// The typed face of `CoalescedLoad`.
template <class T>
class CoalescedLoader {
  public:
    using Work = std::function<std::shared_ptr<const T>(std::stop_token)>;
    using Settled = std::function<void(const std::shared_ptr<const T>&, const std::exception_ptr&)>;

    CoalescedLoader(CoalescedLoad::Settings settings, Work work, Settled settled = {})
        : core_(
              std::move(settings),
              [work = std::move(work)](std::stop_token stop) -> CoalescedLoad::Value {
                  return work(std::move(stop));
              },
              settled ? CoalescedLoad::Settled([settled](const CoalescedLoad::Value& value,
                                                         const std::exception_ptr& error) {
                  settled(std::static_pointer_cast<const T>(value), error);
              })
                      : CoalescedLoad::Settled()) {}

    std::shared_ptr<const T> load(std::stop_token stop = {}) {
        return std::static_pointer_cast<const T>(core_.load(std::move(stop)));
    }
    std::shared_ptr<const T> stored() const {
        return std::static_pointer_cast<const T>(core_.stored());
    }

  private:
    CoalescedLoad core_;
};

}  // namespace quellmark
