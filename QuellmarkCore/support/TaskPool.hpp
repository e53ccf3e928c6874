#pragma once
// The one shared pool for blocking work, and the pieces built on it.
//
// - `TaskPool`: worker threads that run submitted work, `TaskPool::shared()` for the program.
// - `Task<T>`: the handle of submitted work: wait, wait with a time limit, cancel.
// - `TaskGroup<R>`: children that share the caller's stop and are collected in start order.
// - `AsyncLimiter`: a bound on how much of one kind of work runs at once.
// - `withDeadline`: waits for a task until a deadline on a `Clock`, then asks it to stop.
// - `SerialQueue`: jobs that must run one at a time, in order, on the pool.
//
// Work receives a `std::stop_token` and passes it to every blocking call; when stop is requested it
// ends promptly by throwing `CancelledError`.
//
// Sizing: work here blocks on child processes and HTTP, and tasks wait on other tasks, so a fixed
// pool could deadlock with every worker waiting on work still queued behind it. The pool therefore
// keeps up to `baseThreadCount()` workers active (max(8, 4 × hardware threads) for the shared
// pool, started lazily) and, whenever a worker blocks inside one of the waits below (Task::wait,
// Task::waitFor, TaskGroup::waitAll, AsyncLimiter::acquire, withDeadline, SerialQueue::drain) or
// inside a `TaskPool::BlockingScope`, it may start one more so that queued work still finds an
// active worker. The extra workers retire after a few idle seconds. A hard cap (base + 256) bounds
// the thread count in the worst case. Waits on anything else (a latch, a pipe) count as running
// work: wrap them in a `BlockingScope` when what they wait for may itself be queued work.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

template <class T>
class Task;
class TaskPool;

namespace detail {

struct ForwardStop {
    std::stop_source* target;
    void operator()() const noexcept { target->request_stop(); }
};

// What a task shares between its handle(s), the worker that runs it and its stop callbacks.
// The mutex guards the phase and the stored error; the value is written before the phase turns to
// done and read only after, so the mutex orders it too.
class TaskStateBase {
  public:
    TaskStateBase();
    virtual ~TaskStateBase();
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;

    // Stop requested on `parent` is forwarded to this task. Called once, before queuing.
    void linkTo(std::stop_token parent);
    // On a worker: runs the work unless the task was cancelled while queued.
    void runOnWorker() noexcept;
    // The pool refused the work: finishes as cancelled without running it.
    void abandon() noexcept;

    void waitDone();
    bool waitDoneFor(std::chrono::nanoseconds timeout);
    // False when stop was requested on `stop` before the task finished.
    bool waitDoneUnlessStopped(std::stop_token stop);
    bool done() const;
    void requestStop() noexcept { stop_.request_stop(); }
    std::stop_token token() const noexcept { return stop_.get_token(); }
    // Stop is requested on this token when the task finishes, however it finishes.
    std::stop_token finishedToken() const noexcept { return finished_.get_token(); }

  protected:
    virtual void execute(std::stop_token token) noexcept = 0;  // runs the work, then finish()
    virtual void discard() noexcept = 0;                       // drops the work unrun
    void finish(std::exception_ptr error) noexcept;
    void rethrowIfFailed() const;
    std::mutex& mutex() const noexcept { return mutex_; }

  private:
    struct CancelIfQueued {
        TaskStateBase* state;
        void operator()() const noexcept { state->cancelIfQueued(); }
    };
    enum class Phase { queued, running, done };
    void cancelIfQueued() noexcept;

    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    Phase phase_ = Phase::queued;
    std::exception_ptr error_;
    std::stop_source stop_;
    std::stop_source finished_;
    std::optional<std::stop_callback<CancelIfQueued>> onStop_;
    std::optional<std::stop_callback<ForwardStop>> parentLink_;  // last: unregistered first
};

template <class T>
class TaskState : public TaskStateBase {
  public:
    // A copy for copyable results, so several holders of the handle may each wait; a move-only
    // result can be taken once.
    T result() {
        rethrowIfFailed();
        if constexpr (std::is_copy_constructible_v<T>) {
            return *value_;
        } else {
            std::lock_guard lock(mutex());
            if (!value_) {
                throw std::logic_error("the result of this task was already taken");
            }
            T taken = std::move(*value_);
            value_.reset();
            return taken;
        }
    }

  protected:
    std::optional<T> value_;
};

template <>
class TaskState<void> : public TaskStateBase {
  public:
    void result() { rethrowIfFailed(); }
};

template <class T, class F>
class TaskJob final : public TaskState<T> {
  public:
    template <class G>
    explicit TaskJob(G&& work) : work_(std::in_place, std::forward<G>(work)) {}

  private:
    void execute(std::stop_token token) noexcept override {
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                std::invoke(*work_, std::move(token));
            } else {
                this->value_.emplace(std::invoke(*work_, std::move(token)));
            }
        } catch (...) {
            error = std::current_exception();
        }
        work_.reset();  // captures are released before any waiter wakes
        this->finish(error);
    }
    void discard() noexcept override { work_.reset(); }

    std::optional<F> work_;
};

struct TaskAccess {
    template <class T>
    static TaskState<T>& state(const Task<T>& task) {
        if (!task.state_) {
            throw std::logic_error("empty task handle");
        }
        return *task.state_;
    }
};

template <class F>
using WorkResult = std::invoke_result_t<std::decay_t<F>&, std::stop_token>;

// How a wait for a task against a deadline ended.
enum class DeadlineWait { finished, deadlinePassed, callerStopped };

// Waits until the task finished, `limit` passed on `clock`, or stop was requested on `caller`,
// whichever comes first; a finished task wins a tie.
DeadlineWait waitForTaskOrDeadline(TaskStateBase& state, std::chrono::nanoseconds limit,
                                   Clock& clock, std::stop_token caller = {});

// The first failure of a group's children that is not a cancellation; it stops the siblings.
class GroupFailure {
  public:
    void note(std::exception_ptr error, std::stop_source group) noexcept;
    std::exception_ptr take() noexcept;

  private:
    std::mutex mutex_;
    std::exception_ptr first_;
};

struct LimiterState;

}  // namespace detail

/// Handle of work submitted to the pool. Copies share the same work.
/// Thread contract: any member may be called from any thread, by several holders at once.
template <class T>
class Task {
  public:
    using WaitForResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    Task() = default;

    bool valid() const noexcept { return state_ != nullptr; }

    /// Blocks until the work finished; returns its result or rethrows its exception
    /// (`CancelledError` when it was cancelled before it started).
    T wait() const {
        auto& state = detail::TaskAccess::state(*this);
        state.waitDone();
        return state.result();
    }

    /// Like wait(), but gives up with `CancelledError` as soon as stop is requested on `stop`
    /// (the caller's token). Leaves the work running: only this wait ends.
    T waitUnlessStopped(std::stop_token stop) const {
        auto& state = detail::TaskAccess::state(*this);
        if (!state.waitDoneUnlessStopped(std::move(stop))) {
            throw CancelledError();
        }
        return state.result();
    }

    /// Like wait() for at most `timeout` of real time: nullopt (false for Task<void>) when the
    /// work has not finished by then. Does not cancel it.
    WaitForResult waitFor(std::chrono::nanoseconds timeout) const {
        auto& state = detail::TaskAccess::state(*this);
        if (!state.waitDoneFor(timeout)) {
            return WaitForResult{};
        }
        if constexpr (std::is_void_v<T>) {
            state.result();
            return true;
        } else {
            return state.result();
        }
    }

    /// Requests stop. Work not yet started finishes at once with `CancelledError` and never runs;
    /// running work sees its token stopped and ends when it notices.
    void cancel() const { detail::TaskAccess::state(*this).requestStop(); }

    bool ready() const { return detail::TaskAccess::state(*this).done(); }
    std::stop_token token() const { return detail::TaskAccess::state(*this).token(); }

  private:
    friend class TaskPool;
    friend struct detail::TaskAccess;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    std::shared_ptr<detail::TaskState<T>> state_;
};

/// Thread contract: `submit` may be called from any thread, also from work running on the pool.
/// Destruction refuses new work, lets queued and running work finish, and joins every worker;
/// cancel long work before that. The program ends the shared pool itself with
/// `shutdown(bound)` on its own exit path, while everything the work uses is still alive.
class TaskPool {
  public:
    explicit TaskPool(std::size_t baseThreads);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    /// How long the program's exit waits for work asked to stop.
    static constexpr std::chrono::seconds kExitPatience{3};

    /// The program's pool. Never destroyed; a process that exits without `shutdown` has it
    /// shut down (as by `shutdown(kExitPatience)`) by an exit handler.
    static TaskPool& shared();
    /// max(8, 4 × `usableProcessorCount()`).
    static std::size_t defaultThreadCount();
    /// The processors this process may run on (its affinity), else the hardware threads; ≥ 1.
    static std::size_t usableProcessorCount();

    /// Runs `work(std::stop_token)` on a worker. When `parent` is given, stop requested on it is
    /// forwarded to the task. After shutdown began the task is refused: it finishes as cancelled.
    template <class F>
    Task<detail::WorkResult<F>> submit(F&& work, std::stop_token parent = {}) {
        using R = detail::WorkResult<F>;
        static_assert(!std::is_reference_v<R>, "work must return a value, not a reference");
        auto state = std::make_shared<detail::TaskJob<R, std::decay_t<F>>>(std::forward<F>(work));
        state->linkTo(std::move(parent));
        enqueue(state);
        return Task<R>(std::move(state));
    }

    /// Ends the pool: refuses new work, cancels queued work (it finishes as cancelled without
    /// running), requests stop on running work, and waits at most `bound` on `clock` for every
    /// worker to leave. Returns whether they all left; workers still busy are left to finish
    /// (the destructor joins them). Safe to call more than once and from any thread but a worker.
    bool shutdown(std::chrono::nanoseconds bound, Clock& clock = *Clock::system());

    std::size_t baseThreadCount() const noexcept;
    /// Workers alive right now (lazily started, grown while some are blocked).
    std::size_t threadCount() const;

    struct Impl;

    /// Marks the calling worker as blocked for its lifetime, so the pool may start another worker
    /// for queued work. Does nothing on threads that are not workers of a pool; nests freely.
    class BlockingScope {
      public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

      private:
        Impl* pool_ = nullptr;
    };

  private:
    void enqueue(std::shared_ptr<detail::TaskStateBase> state);
    void drainAndJoin() noexcept;

    std::unique_ptr<Impl> impl_;
};

/// Children share one stop source, linked to the parent token; `waitAll` returns their results in
/// the order they were added, whatever order they finished in. The first child to fail with an
/// error other than `CancelledError` stops its siblings, and `waitAll` rethrows that error; if the
/// group was only cancelled, `waitAll` throws `CancelledError`. A stopped group stays stopped.
/// Thread contract: `add` may be called from any thread, also from a child; `waitAll` by the owner.
/// The destructor requests stop and waits for children still running, so no child outlives what
/// it captured from the owner.
template <class R = void>
class TaskGroup {
  public:
    using Results = std::conditional_t<std::is_void_v<R>, void, std::vector<R>>;

    explicit TaskGroup(std::stop_token parent = {}, TaskPool& pool = TaskPool::shared())
        : pool_(pool), failure_(std::make_shared<detail::GroupFailure>()) {
        parentLink_.emplace(std::move(parent), detail::ForwardStop{&stop_});
    }
    ~TaskGroup() {
        stop_.request_stop();
        for (;;) {
            std::vector<Task<R>> children;
            {
                std::lock_guard lock(mutex_);
                children.swap(children_);
            }
            if (children.empty()) {
                break;
            }
            for (auto& child : children) {
                detail::TaskAccess::state(child).waitDone();
            }
        }
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    /// Starts `work(std::stop_token) -> R` on the pool.
    template <class F>
    void add(F&& work) {
        auto task = pool_.submit(
            [work = std::forward<F>(work), failure = failure_,
             group = stop_](std::stop_token token) mutable -> R {
                try {
                    return std::invoke(work, std::move(token));
                } catch (...) {
                    failure->note(std::current_exception(), group);
                    throw;
                }
            },
            stop_.get_token());
        std::lock_guard lock(mutex_);
        children_.push_back(std::move(task));
    }

    /// Waits for every child added so far (and those they add), then returns their results.
    Results waitAll() {
        std::exception_ptr firstInStartOrder;
        [[maybe_unused]] std::conditional_t<std::is_void_v<R>, int, std::vector<R>> results{};
        for (;;) {
            std::vector<Task<R>> children;
            {
                std::lock_guard lock(mutex_);
                children.swap(children_);
            }
            if (children.empty()) {
                break;
            }
            for (auto& child : children) {
                try {
                    if constexpr (std::is_void_v<R>) {
                        child.wait();
                    } else {
                        results.push_back(child.wait());
                    }
                } catch (...) {
                    if (!firstInStartOrder) {
                        firstInStartOrder = std::current_exception();
                    }
                }
            }
        }
        if (auto failure = failure_->take()) {
            std::rethrow_exception(failure);
        }
        if (firstInStartOrder) {
            std::rethrow_exception(firstInStartOrder);
        }
        if constexpr (!std::is_void_v<R>) {
            return results;
        }
    }

    void cancel() noexcept { stop_.request_stop(); }
    std::stop_token token() const noexcept { return stop_.get_token(); }

  private:
    TaskPool& pool_;
    std::stop_source stop_;
    std::shared_ptr<detail::GroupFailure> failure_;
    std::mutex mutex_;
    std::vector<Task<R>> children_;
    std::optional<std::stop_callback<detail::ForwardStop>> parentLink_;  // last: unregistered first
};

/// At most `limit` holders of a permit at once; waiters are served in arrival order.
/// Thread contract: any member from any thread. A permit may outlive the limiter.
class AsyncLimiter {
  public:
    class Permit {
      public:
        Permit() = default;
        Permit(Permit&& other) noexcept = default;
        Permit& operator=(Permit&& other) noexcept;
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit();

        void release() noexcept;
        explicit operator bool() const noexcept { return state_ != nullptr; }

      private:
        friend class AsyncLimiter;
        explicit Permit(std::shared_ptr<detail::LimiterState> state) : state_(std::move(state)) {}
        std::shared_ptr<detail::LimiterState> state_;
    };

    /// `limit` must be at least 1 (std::invalid_argument otherwise).
    explicit AsyncLimiter(std::size_t limit);
    ~AsyncLimiter();
    AsyncLimiter(const AsyncLimiter&) = delete;
    AsyncLimiter& operator=(const AsyncLimiter&) = delete;

    /// Blocks until a permit is free. Throws `CancelledError` when `stop` is (or gets) requested
    /// before one was granted.
    Permit acquire(std::stop_token stop);

    std::size_t limit() const noexcept;

  private:
    std::shared_ptr<detail::LimiterState> state_;
};

/// Waits for `task` until `limit` has passed on `clock`. Returns its result when it finished in
/// time (rethrowing its exception); otherwise requests stop on it and returns nullopt (false for
/// Task<void>) at once. The abandoned work runs on until it notices the stop, keeping alive only
/// what it owns itself, so its work must never capture references to the caller's locals.
template <class T>
typename Task<T>::WaitForResult withDeadline(const Task<T>& task, std::chrono::nanoseconds limit,
                                             Clock& clock) {
    return withDeadline(task, limit, clock, std::stop_token{});
}

/// The same wait, which also ends as soon as stop is requested on `caller` (the waiting caller's
/// own token; also when it already was): the task is then asked to stop and `CancelledError` is
/// thrown. The wait returns exactly once, with whichever came first; what the losing side does
/// later is dropped.
template <class T>
typename Task<T>::WaitForResult withDeadline(const Task<T>& task, std::chrono::nanoseconds limit,
                                             Clock& clock, std::stop_token caller) {
    switch (detail::waitForTaskOrDeadline(detail::TaskAccess::state(task), limit, clock,
                                          std::move(caller))) {
        case detail::DeadlineWait::finished:
            if constexpr (std::is_void_v<T>) {
                task.wait();
                return true;
            } else {
                return task.wait();
            }
        case detail::DeadlineWait::callerStopped:
            task.cancel();
            throw CancelledError();
        case detail::DeadlineWait::deadlinePassed:
            break;
    }
    task.cancel();
    return typename Task<T>::WaitForResult{};
}

/// Requests stop on every task, then waits until each has finished, however it ends: how an owner
/// joins the work it tracks when it is destroyed.
template <class T>
void cancelAndJoin(const std::vector<Task<T>>& tasks) {
    for (const auto& task : tasks) {
        task.cancel();
    }
    for (const auto& task : tasks) {
        try {
            task.wait();
        } catch (...) {
            // Stopped, or failed: its callers heard of it; nobody is left to tell.
        }
    }
}

/// Runs posted jobs one at a time, in the order posted, on the pool (no thread of its own).
/// Thread contract: `post` from any thread, also from a job of this queue. `drain` from any thread
/// but a job of this queue (std::logic_error). The destructor drains, so no job runs on a freed
/// owner; never destroy a queue from one of its own jobs. An exception escaping a job is logged
/// and the next job runs.
class SerialQueue {
  public:
    explicit SerialQueue(TaskPool& pool = TaskPool::shared());
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> job);
    /// Returns once every job posted so far, and every job those post, has run.
    void drain();

    struct State;

  private:
    TaskPool& pool_;
    std::shared_ptr<State> state_;
};

}  // namespace quellmark
