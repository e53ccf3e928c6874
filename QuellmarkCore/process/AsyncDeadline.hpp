#pragma once
// Races one operation against a deadline: the first outcome wins.
//
//   auto report = AsyncDeadline::value(30, [&](std::stop_token st) { return runChecks(st); },
//   stop);
//
// The operation runs on the shared task pool and gets a stop token; the calling thread waits.
// The call returns the operation's value or rethrows its error; throws
// `CommandExecutionError::timedOut()` when `seconds` pass first (negative or not-a-number counts
// as 0, anything over a day as a day), or `CancelledError` when `stop` is requested first (at
// once, without starting the operation, when it already was). The loser is asked to stop; an
// operation that ignores its token runs on by itself and its late result is dropped. It must
// therefore own what it uses (capture by value or shared pointer) unless it honours the token
// before the caller's data goes away.
//
// Thread contract: call from any worker thread, also from work on the pool (the wait counts as
// blocked, so the operation still finds a worker). The race state is shared by the caller and the
// operation under one mutex; nothing is called while it is held.

#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>

namespace quellmark {

namespace async_deadline_detail {

/// Negative/NaN -> 0, more than a day -> a day.
double clampedSeconds(double seconds);

}  // namespace async_deadline_detail

namespace AsyncDeadline {

template <class Operation>
auto value(double seconds, Operation operation, std::stop_token stop)
    -> std::invoke_result_t<Operation&, std::stop_token> {
    using T = std::invoke_result_t<Operation&, std::stop_token>;
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>,
                  "the operation returns a value that can be handed between threads");

    if (stop.stop_requested()) {
        throw CancelledError();
    }

    struct Race {
        std::mutex mutex;
        std::condition_variable_any arrived;
        bool finished = false;  // the first outcome is kept; later ones are dropped
        std::optional<T> value;
        std::exception_ptr error;
        std::stop_source operationStop;
    };
    auto race = std::make_shared<Race>();

    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(async_deadline_detail::clampedSeconds(seconds)));

    // Whatever happens to the operation, the race gets an outcome: a pool that refuses the work
    // (it is shutting down) destroys it unrun, and that counts as cancelled.
    struct Outcome {
        std::shared_ptr<Race> race;
        explicit Outcome(std::shared_ptr<Race> r) : race(std::move(r)) {}
        Outcome(Outcome&&) noexcept = default;
        Outcome(const Outcome&) = delete;
        ~Outcome() {
            if (race) {
                report(std::nullopt, std::make_exception_ptr(CancelledError()));
            }
        }
        void report(std::optional<T> value, std::exception_ptr error) {
            {
                std::lock_guard lock(race->mutex);
                if (!race->finished) {
                    race->finished = true;
                    race->value = std::move(value);
                    race->error = error;
                }
            }
            race->arrived.notify_all();
            race.reset();
        }
    };

    TaskPool::shared().submit(
        [outcome = Outcome(race), operation = std::move(operation)](std::stop_token) mutable {
            const auto stop = outcome.race->operationStop.get_token();
            std::optional<T> value;
            std::exception_ptr error;
            if (stop.stop_requested()) {
                error = std::make_exception_ptr(CancelledError());
            } else {
                try {
                    value.emplace(operation(stop));
                } catch (...) {
                    error = std::current_exception();
                }
            }
            outcome.report(std::move(value), error);
        });

    {
        TaskPool::BlockingScope blocked;  // the operation may be queued behind this very worker
        std::unique_lock lock(race->mutex);
        if (race->arrived.wait_until(lock, stop, deadline, [&race] { return race->finished; })) {
            if (race->error) {
                std::rethrow_exception(race->error);
            }
            return std::move(*race->value);
        }
        race->finished = true;  // the operation's late outcome is dropped
    }
    race->operationStop.request_stop();
    if (stop.stop_requested()) {
        throw CancelledError();
    }
    throw CommandExecutionError::timedOut();
}

}  // namespace AsyncDeadline

}  // namespace quellmark
