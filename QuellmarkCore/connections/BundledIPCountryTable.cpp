#include "QuellmarkCore/connections/BundledIPCountryTable.hpp"

#include <mutex>

namespace quellmark {

struct BundledIPCountryTable::State {
    State(std::optional<std::chrono::nanoseconds> idle, Loader load, Clock& clock, TaskPool& pool)
        : idle(idle), load(std::move(load)), clock(clock), pool(pool) {}

    mutable std::mutex lock;
    std::optional<IPCountryTable> table;
    bool unreadable = false;
    std::uint64_t lastUse = 0;
    bool timerPending = false;
    bool closing = false;
    std::optional<Task<void>> timer;

    const std::optional<std::chrono::nanoseconds> idle;
    const Loader load;
    Clock& clock;
    TaskPool& pool;
};

namespace {

void armIdleRelease(const std::shared_ptr<BundledIPCountryTable::State>& state);

// Runs when an armed timer's time came: drops the table if no lookup came since it was armed,
// else waits another period from now.
void idleReleaseFired(const std::shared_ptr<BundledIPCountryTable::State>& state,
                      std::uint64_t notedUse) {
    std::lock_guard guard(state->lock);
    state->timerPending = false;
    if (state->lastUse == notedUse) {
        state->table.reset();
    } else {
        armIdleRelease(state);
    }
}

// Under the lock.
void armIdleRelease(const std::shared_ptr<BundledIPCountryTable::State>& state) {
    if (!state->idle || state->timerPending || state->closing) {
        return;
    }
    state->timerPending = true;
    const auto noted = state->lastUse;
    const auto idle = *state->idle;
    std::weak_ptr<BundledIPCountryTable::State> weak = state;
    Clock& clock = state->clock;
    state->timer = state->pool.submit([weak, noted, idle, &clock](std::stop_token stop) {
        TaskPool::BlockingScope sleeping;
        if (!clock.sleepFor(idle, stop)) {
            return;
        }
        if (auto alive = weak.lock()) {
            idleReleaseFired(alive, noted);
        }
    });
}

}  // namespace

BundledIPCountryTable::BundledIPCountryTable(std::optional<std::chrono::nanoseconds> idle,
                                             Loader load, Clock& clock, TaskPool& pool)
    : state_(std::make_shared<State>(idle, std::move(load), clock, pool)) {}

BundledIPCountryTable::~BundledIPCountryTable() {
    std::optional<Task<void>> timer;
    {
        std::lock_guard guard(state_->lock);
        state_->closing = true;
        timer = state_->timer;
    }
    if (timer) {
        timer->cancel();
        try {
            timer->wait();
        } catch (...) {
            // A timer cancelled before it started ends as cancelled; nothing is left to undo.
        }
    }
}

BundledIPCountryTable& BundledIPCountryTable::shared() {
    // Lives as long as the process; its timer ends with the shared pool.
    static auto* instance = new BundledIPCountryTable(std::chrono::seconds(60));
    return *instance;
}

std::optional<std::string> BundledIPCountryTable::countryCode(std::string_view address) {
    const auto bits = IPAddressBits::parse(address);
    if (!bits || !bits->isPublic()) {
        return std::nullopt;
    }
    std::lock_guard guard(state_->lock);
    if (!state_->table && !state_->unreadable) {
        state_->table = state_->load ? state_->load() : std::nullopt;
        state_->unreadable = !state_->table;
    }
    ++state_->lastUse;
    armIdleRelease(state_);
    if (!state_->table) {
        return std::nullopt;
    }
    return state_->table->countryCode(*bits);
}

bool BundledIPCountryTable::isLoaded() const {
    std::lock_guard guard(state_->lock);
    return state_->table.has_value();
}

void BundledIPCountryTable::release() {
    std::lock_guard guard(state_->lock);
    state_->table.reset();
}

std::optional<Task<void>> BundledIPCountryTable::releaseTimer() const {
    std::lock_guard guard(state_->lock);
    return state_->timer;
}

}  // namespace quellmark
