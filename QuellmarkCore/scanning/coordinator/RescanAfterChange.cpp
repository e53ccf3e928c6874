#include "QuellmarkCore/scanning/coordinator/RescanAfterChange.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "QuellmarkCore/scanning/coordinator/InstallRescanSchedule.hpp"

namespace quellmark {

namespace {

// One bounded wait, shared by the waiter, the work's task and the waiter's stop callback. The first
// `finish` decides; deciding wakes the waiter's sleep through `decided`.
class Race {
  public:
    void finish(bool outcome) {
        {
            std::lock_guard lock(mutex_);
            if (outcome_) {
                return;
            }
            outcome_ = outcome;
        }
        decided_.request_stop();
    }

    bool outcome() const {
        std::lock_guard lock(mutex_);
        return outcome_.value_or(false);
    }

    std::stop_token decided() const { return decided_.get_token(); }

  private:
    mutable std::mutex mutex_;
    std::optional<bool> outcome_;
    std::stop_source decided_;
};

struct FinishWith {
    std::shared_ptr<Race> race;
    bool outcome;
    void operator()() const noexcept { race->finish(outcome); }
};

RescanAfterChange::Seconds clampedLimit(RescanAfterChange::Seconds atMost) {
    const double seconds = atMost.count();
    if (std::isnan(seconds)) {
        return RescanAfterChange::Seconds{0};
    }
    return RescanAfterChange::Seconds{
        std::clamp(seconds, 0.0, RescanAfterChange::longestWait.count())};
}

}  // namespace

bool RescanAfterChange::homebrewOwnsTheNextRescan(bool running, int rescansLanding) {
    return running || rescansLanding > 0;
}

bool RescanAfterChange::watcherDefers(const AppUpdateStates& engineStates, bool homebrewRunning,
                                      int homebrewRescansLanding) {
    return InstallRescanSchedule::engineWorking(engineStates) || homebrewRunning ||
           homebrewRescansLanding > 0;
}

bool RescanAfterChange::wait(Seconds atMost, std::function<void()> work, Clock& clock,
                             std::stop_token stop, TaskPool& pool) {
    auto race = std::make_shared<Race>();
    const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(clampedLimit(atMost));

    // Not linked to `stop` and not kept: the work outlives an abandoned wait.
    pool.submit([race, work = std::move(work)](std::stop_token) {
        try {
            if (work) {
                work();
            }
        } catch (...) {
            // It ended; how is the work's own business.
        }
        race->finish(true);
    });

    {
        std::stop_callback onCancel(std::move(stop), FinishWith{race, false});
        // The work may itself be queued behind this worker, so let the pool start another.
        TaskPool::BlockingScope blocking;
        if (clock.sleepFor(limit, race->decided())) {
            race->finish(false);
        }
    }
    return race->outcome();
}

}  // namespace quellmark
