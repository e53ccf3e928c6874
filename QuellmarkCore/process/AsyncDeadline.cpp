#include "QuellmarkCore/process/AsyncDeadline.hpp"

#include <atomic>
#include <cmath>
#include <list>
#include <thread>

namespace quellmark::async_deadline_detail {

namespace {

/// Every operation thread the races started; finished ones are joined on the next launch, the
/// rest are stopped and joined when the process ends.
class RaceThreads {
  public:
    static RaceThreads& shared() {
        static RaceThreads threads;
        return threads;
    }

    void launch(std::function<void(std::stop_token)> work) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mutex_);
        threads_.remove_if([](const Entry& e) { return e.done->load(); });  // joins them
        threads_.push_back(
            Entry{done, std::jthread([work = std::move(work), done](std::stop_token stop) {
                      work(stop);
                      done->store(true);
                  })});
    }

  private:
    struct Entry {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::mutex mutex_;
    std::list<Entry> threads_;
};

}  // namespace

double clampedSeconds(double seconds) {
    if (std::isnan(seconds) || seconds < 0) {
        return 0;
    }
    return std::min(seconds, 86400.0);
}

void launch(std::function<void(std::stop_token)> work) {
    RaceThreads::shared().launch(std::move(work));
}

}  // namespace quellmark::async_deadline_detail
