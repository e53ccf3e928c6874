#include "QuellmarkCore/support/TaskPool.hpp"

#include <sched.h>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <system_error>
#include <thread>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

// ---------------------------------------------------------------------------------------------
// Pool

namespace {

// Extra workers beyond the base that may exist while others are blocked.
constexpr std::size_t kMaxExtraWorkers = 256;
// How long a worker above the base waits for work before it retires.
constexpr auto kIdleRetirement = std::chrono::seconds(5);

// The pool whose worker the current thread is, and how deep it is in blocking scopes.
thread_local TaskPool::Impl* currentWorkerOf = nullptr;
thread_local int blockingDepth = 0;

}  // namespace

struct TaskPool::Impl {
    explicit Impl(std::size_t baseThreads)
        : base(std::max<std::size_t>(baseThreads, 1)), cap(base + kMaxExtraWorkers) {}

    const std::size_t base;
    const std::size_t cap;

    // Guards everything below.
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::deque<std::shared_ptr<detail::TaskStateBase>> queue;
    std::vector<std::shared_ptr<detail::TaskStateBase>> running;  // stopped by `shutdown`
    std::map<std::uint64_t, std::thread> threads;  // for joining; retirees move to `finished`
    std::vector<std::thread> finished;
    std::uint64_t nextId = 0;
    std::size_t live = 0;     // workers whose loop has not ended
    std::size_t idle = 0;     // workers waiting for work
    std::size_t blocked = 0;  // workers inside a blocking scope
    bool stopping = false;
    std::stop_source allLeft;  // requested once stopping and the last worker left its loop

    std::size_t active() const { return live > blocked ? live - blocked : 0; }

    // Queued work no idle worker will take, and fewer active workers than the base.
    bool wantsWorker() const { return queue.size() > idle && active() < base && live < cap; }

    void joinFinished() {
        for (auto& t : finished) {
            t.join();
        }
        finished.clear();
    }

    // With `mutex` held. Failing to start a thread is survivable while another worker lives.
    void spawn() {
        joinFinished();
        const auto id = nextId++;
        try {
            threads.emplace(id, std::thread([this, id] { workerLoop(id); }));
            ++live;
        } catch (const std::system_error& e) {
            Log::engine().fault("could not start a pool worker: {}", e.what());
            if (live == 0) {
                throw;
            }
        }
    }

    void workerLoop(std::uint64_t id) {
        currentWorkerOf = this;
        std::unique_lock lock(mutex);
        for (;;) {
            if (!queue.empty()) {
                auto task = std::move(queue.front());
                queue.pop_front();
                running.push_back(task);
                lock.unlock();
                task->runOnWorker();
                lock.lock();
                std::erase(running, task);
                lock.unlock();
                task.reset();  // outside the lock: the last reference may run destructors
                lock.lock();
                continue;
            }
            if (stopping) {
                break;
            }
            ++idle;
            const bool woke = workAvailable.wait_for(lock, kIdleRetirement,
                                                     [&] { return !queue.empty() || stopping; });
            --idle;
            if (!woke && !stopping && active() > base) {
                // Retire: hand our own thread object over to be joined by whoever spawns next or
                // by the destructor; nothing of the pool is touched after the lock is released.
                auto node = threads.extract(id);
                finished.push_back(std::move(node.mapped()));
                --live;
                return;
            }
        }
        if (--live == 0) {
            allLeft.request_stop();
        }
    }
};

TaskPool::TaskPool(std::size_t baseThreads) : impl_(std::make_unique<Impl>(baseThreads)) {}

TaskPool::~TaskPool() {
    drainAndJoin();
}

std::size_t TaskPool::usableProcessorCount() {
    // The processors this process may run on, which a pinned or confined process has fewer of
    // than the machine.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        if (const int count = CPU_COUNT(&allowed); count > 0)
            return static_cast<std::size_t>(count);
    }
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

std::size_t TaskPool::defaultThreadCount() {
    return std::max<std::size_t>(8, 4 * usableProcessorCount());
}

TaskPool& TaskPool::shared() {
    // Never freed: code that still reaches the pool during exit finds it refusing work rather
    // than destroyed. The program shuts it down on its own exit path; the handler is only for
    // processes that did not, and it neither logs nor waits for queued work.
    static TaskPool* const pool = [] {
        auto* created = new TaskPool(defaultThreadCount());
        // Kept, like the pool, past the destruction of statics.
        static auto* const exitClock = new std::shared_ptr<Clock>(Clock::system());
        std::atexit([] { TaskPool::shared().shutdown(kExitPatience, **exitClock); });
        return created;
    }();
    return *pool;
}

std::size_t TaskPool::baseThreadCount() const noexcept {
    return impl_->base;
}

std::size_t TaskPool::threadCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->live;
}

void TaskPool::enqueue(std::shared_ptr<detail::TaskStateBase> state) {
    auto& impl = *impl_;
    {
        std::unique_lock lock(impl.mutex);
        if (impl.stopping) {
            lock.unlock();
            state->abandon();
            return;
        }
        impl.queue.push_back(std::move(state));
        if (impl.wantsWorker()) {
            try {
                impl.spawn();
            } catch (...) {
                impl.queue.pop_back();
                throw;
            }
        }
    }
    impl.workAvailable.notify_one();
}

bool TaskPool::shutdown(std::chrono::nanoseconds bound, Clock& clock) {
    auto& impl = *impl_;
    std::deque<std::shared_ptr<detail::TaskStateBase>> queued;
    std::vector<std::shared_ptr<detail::TaskStateBase>> running;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
        queued.swap(impl.queue);
        running = impl.running;
        if (impl.live == 0) {
            impl.allLeft.request_stop();
        }
    }
    impl.workAvailable.notify_all();
    // Outside the lock: finishing a task or stopping it runs its callbacks and destructors.
    for (const auto& task : queued) {
        task->abandon();
    }
    queued.clear();
    for (const auto& task : running) {
        task->requestStop();
    }
    running.clear();
    const auto allLeft = impl.allLeft.get_token();
    if (!allLeft.stop_requested()) {
        clock.sleepFor(bound, allLeft);
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.live > 0) {
            return false;  // still busy: the destructor (if any) joins them
        }
        for (auto& [id, thread] : impl.threads) {
            threads.push_back(std::move(thread));
        }
        impl.threads.clear();
        for (auto& thread : impl.finished) {
            threads.push_back(std::move(thread));
        }
        impl.finished.clear();
    }
    for (auto& thread : threads) {
        thread.join();  // each has left its loop: this returns at once
    }
    return true;
}

void TaskPool::drainAndJoin() noexcept {
    auto& impl = *impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.stopping = true;
    }
    impl.workAvailable.notify_all();
    // Workers finish the queue, then leave their loop. Blocked workers may still start helpers
    // while the queue drains, so keep joining until no thread is left.
    for (;;) {
        std::thread thread;
        {
            std::lock_guard lock(impl.mutex);
            if (!impl.finished.empty()) {
                thread = std::move(impl.finished.back());
                impl.finished.pop_back();
            } else if (!impl.threads.empty()) {
                auto node = impl.threads.extract(impl.threads.begin());
                thread = std::move(node.mapped());
            } else {
                break;
            }
        }
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // the process is exiting from inside one of our own jobs
        } else {
            thread.join();
        }
    }
}

TaskPool::BlockingScope::BlockingScope() {
    auto* impl = currentWorkerOf;
    if (impl == nullptr || blockingDepth++ > 0) {
        return;
    }
    pool_ = impl;
    std::lock_guard lock(impl->mutex);
    ++impl->blocked;
    if (impl->wantsWorker()) {
        try {
            impl->spawn();
        } catch (...) {
            // Already logged; the other workers carry on.
        }
    }
}

TaskPool::BlockingScope::~BlockingScope() {
    if (currentWorkerOf == nullptr) {
        return;
    }
    --blockingDepth;
    if (pool_ == nullptr) {
        return;
    }
    std::lock_guard lock(pool_->mutex);
    --pool_->blocked;
}

// ---------------------------------------------------------------------------------------------
// Task state

namespace detail {

TaskStateBase::TaskStateBase() {
    onStop_.emplace(stop_.get_token(), CancelIfQueued{this});
}

TaskStateBase::~TaskStateBase() = default;

void TaskStateBase::linkTo(std::stop_token parent) {
    if (parent.stop_possible()) {
        parentLink_.emplace(std::move(parent), ForwardStop{&stop_});
    }
}

// The work's captures are dropped outside the lock: their destructors may reach this task again.
void TaskStateBase::runOnWorker() noexcept {
    bool claimed = false;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::queued) {
            phase_ = Phase::running;
            claimed = true;
        }
    }
    if (!claimed) {
        discard();
        return;
    }
    // Stop may have been requested between the flag and its callback; it still counts as before
    // the start, so the work never runs.
    if (stop_.stop_requested()) {
        discard();
        finish(std::make_exception_ptr(CancelledError()));
        return;
    }
    execute(stop_.get_token());
}

void TaskStateBase::abandon() noexcept {
    bool claimed = false;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::queued) {
            phase_ = Phase::running;
            claimed = true;
        }
    }
    discard();
    if (claimed) {
        finish(std::make_exception_ptr(CancelledError()));
    }
}

void TaskStateBase::cancelIfQueued() noexcept {
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::queued) {
            return;
        }
        phase_ = Phase::done;
        error_ = std::make_exception_ptr(CancelledError());
    }
    finishedChanged_.notify_all();
    finished_.request_stop();
}

void TaskStateBase::finish(std::exception_ptr error) noexcept {
    {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
        phase_ = Phase::done;
    }
    finishedChanged_.notify_all();
    finished_.request_stop();
}

bool TaskStateBase::done() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::done;
}

void TaskStateBase::waitDone() {
    if (done()) {
        return;
    }
    TaskPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [&] { return phase_ == Phase::done; });
}

bool TaskStateBase::waitDoneFor(std::chrono::nanoseconds timeout) {
    if (done()) {
        return true;
    }
    TaskPool::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    return finishedChanged_.wait_for(lock, timeout, [&] { return phase_ == Phase::done; });
}

bool TaskStateBase::waitDoneUnlessStopped(std::stop_token stop) {
    if (done()) {
        return true;
    }
    if (!stop.stop_possible()) {
        waitDone();
        return true;
    }
    TaskPool::BlockingScope blocking;
    // Wakes the wait below; takes the lock so the wake-up cannot fall between its check and its
    // sleep. Declared before the lock, so it is unregistered only after the lock is released.
    std::stop_callback wake(stop, [this] {
        std::lock_guard lock(mutex_);
        finishedChanged_.notify_all();
    });
    std::unique_lock lock(mutex_);
    finishedChanged_.wait(lock, [&] { return phase_ == Phase::done || stop.stop_requested(); });
    return phase_ == Phase::done;
}

void TaskStateBase::rethrowIfFailed() const {
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        error = error_;
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

DeadlineWait waitForTaskOrDeadline(TaskStateBase& state, std::chrono::nanoseconds limit,
                                   Clock& clock, std::stop_token caller) {
    if (state.done()) {
        return DeadlineWait::finished;
    }
    if (caller.stop_requested()) {
        return DeadlineWait::callerStopped;
    }
    TaskPool::BlockingScope blocking;
    // One token that the task's end and the caller's stop both trip, so one sleep waits for
    // either; the callbacks unregister before `wake` goes away.
    std::stop_source wake;
    const auto trip = [&wake] { wake.request_stop(); };
    std::stop_callback onFinished(state.finishedToken(), trip);
    std::stop_callback onCallerStop(caller, trip);
    const auto start = clock.monotonicNow();
    for (;;) {
        // Counted from the start, so that even the longest limit cannot overflow.
        const auto left = limit - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      clock.monotonicNow() - start);
        const bool deadlinePassed = clock.sleepFor(left, wake.get_token());
        if (state.done()) {
            return DeadlineWait::finished;
        }
        if (caller.stop_requested()) {
            return DeadlineWait::callerStopped;
        }
        if (deadlinePassed || clock.monotonicNow() - start >= limit) {
            return DeadlineWait::deadlinePassed;
        }
    }
}

void GroupFailure::note(std::exception_ptr error, std::stop_source group) noexcept {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return;
    } catch (...) {
    }
    {
        std::lock_guard lock(mutex_);
        if (first_) {
            return;
        }
        first_ = std::move(error);
    }
    group.request_stop();
}

std::exception_ptr GroupFailure::take() noexcept {
    std::lock_guard lock(mutex_);
    return std::exchange(first_, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Limiter

struct LimiterState {
    explicit LimiterState(std::size_t limit) : limit(limit), available(limit) {}

    const std::size_t limit;
    std::mutex mutex;  // guards the two below
    std::condition_variable_any changed;
    std::size_t available;
    std::deque<std::uint64_t> waiting;  // tickets, in arrival order
    std::uint64_t nextTicket = 0;

    void release() {
        {
            std::lock_guard lock(mutex);
            ++available;
        }
        changed.notify_all();
    }
};

}  // namespace detail

AsyncLimiter::AsyncLimiter(std::size_t limit) {
    if (limit == 0) {
        throw std::invalid_argument("an AsyncLimiter needs a limit of at least 1");
    }
    state_ = std::make_shared<detail::LimiterState>(limit);
}

AsyncLimiter::~AsyncLimiter() = default;

std::size_t AsyncLimiter::limit() const noexcept {
    return state_->limit;
}

AsyncLimiter::Permit AsyncLimiter::acquire(std::stop_token stop) {
    auto& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (stop.stop_requested()) {
            throw CancelledError();
        }
        if (s.waiting.empty() && s.available > 0) {
            --s.available;
            return Permit(state_);
        }
    }
    TaskPool::BlockingScope blocking;
    std::unique_lock lock(s.mutex);
    const auto ticket = s.nextTicket++;
    s.waiting.push_back(ticket);
    const bool granted =
        s.changed.wait(lock, stop, [&] { return s.available > 0 && s.waiting.front() == ticket; });
    if (!granted) {
        s.waiting.erase(std::find(s.waiting.begin(), s.waiting.end(), ticket));
        lock.unlock();
        s.changed.notify_all();  // the next in line may be the head now
        throw CancelledError();
    }
    s.waiting.pop_front();
    --s.available;
    const bool more = s.available > 0 && !s.waiting.empty();
    lock.unlock();
    if (more) {
        s.changed.notify_all();
    }
    return Permit(state_);
}

AsyncLimiter::Permit& AsyncLimiter::Permit::operator=(Permit&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

AsyncLimiter::Permit::~Permit() {
    release();
}

void AsyncLimiter::Permit::release() noexcept {
    if (auto state = std::move(state_)) {
        state->release();
    }
}

// ---------------------------------------------------------------------------------------------
// Serial queue

namespace {
thread_local const SerialQueue::State* currentQueue = nullptr;
}

struct SerialQueue::State {
    std::mutex mutex;  // guards the two below
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool scheduled = false;  // a runner is queued or running

    static void run(const std::shared_ptr<State>& self) {
        const auto* previous = currentQueue;
        currentQueue = self.get();
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(self->mutex);
                if (self->jobs.empty()) {
                    self->scheduled = false;
                    self->idle.notify_all();
                    break;
                }
                job = std::move(self->jobs.front());
                self->jobs.pop_front();
            }
            try {
                if (job) {
                    job();
                }
            } catch (const std::exception& e) {
                Log::engine().error("a serial queue job failed: {}", e.what());
            } catch (...) {
                Log::engine().error("a serial queue job failed with an unknown exception");
            }
        }
        currentQueue = previous;
    }
};

SerialQueue::SerialQueue(TaskPool& pool) : pool_(pool), state_(std::make_shared<State>()) {}

SerialQueue::~SerialQueue() {
    if (currentQueue == state_.get()) {
        Log::engine().fault("a serial queue was destroyed from one of its own jobs");
        return;
    }
    drain();
}

void SerialQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (state_->scheduled) {
            return;
        }
        state_->scheduled = true;
    }
    // When the pool refuses the runner (it is shutting down, or cannot start a thread), the jobs
    // run here rather than being lost; `scheduled` still keeps them one at a time.
    bool refused = false;
    try {
        auto runner = pool_.submit([state = state_](std::stop_token) { State::run(state); });
        if (runner.ready()) {
            runner.wait();  // the runner itself never throws: only a refusal shows here
        }
    } catch (const CancelledError&) {
        refused = true;
    } catch (const std::system_error&) {
        refused = true;
    }
    if (refused) {
        State::run(state_);
    }
}

void SerialQueue::drain() {
    if (currentQueue == state_.get()) {
        throw std::logic_error("a serial queue cannot be drained from one of its own jobs");
    }
    TaskPool::BlockingScope blocking;
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return !state_->scheduled && state_->jobs.empty(); });
}

}  // namespace quellmark
