#include "QuellmarkCore/privileged/InstallerResetRun.hpp"

#include <exception>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

InstallerResetRun::InstallerResetRun(InstallerResetSteps steps) : steps_(std::move(steps)) {}

InstallerResetRun::~InstallerResetRun() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

std::future<InstallerReset::Ending> InstallerResetRun::resetForPerson() {
    std::promise<InstallerReset::Ending> promise;
    auto ending = promise.get_future();
    std::lock_guard lock(threadsMutex_);
    threads_.emplace_back(
        [this, promise = std::move(promise)]() mutable { promise.set_value(reset()); });
    return ending;
}

InstallerReset::Ending InstallerResetRun::reset() {
    std::lock_guard lock(resetLock_);
    try {
        return resetHoldingLock();
    } catch (const std::exception& error) {
        Log::installer().error("installer reset: it did not come back ready ({})", error.what());
        return InstallerReset::Ending::failed;
    }
}

InstallerReset::Ending InstallerResetRun::resetHoldingLock() {
    if (!steps_.isReady()) {
        Log::installer().error("installer not reset: it was not set up and working when asked");
        return InstallerReset::Ending::failed;
    }
    if (steps_.repair().kind != InstallerAddOutcome::Kind::added) {
        steps_.hear(InstallerHearing::notAsked);
    }
    if (steps_.hasStableIdentity() && steps_.isReadyOrOutdated()) {
        Log::installer().info(
            "installer reset by a person; launchd starts build {} on the next connection",
            steps_.runningBuild());
        return InstallerReset::Ending::tryAgain;
    }
    Log::installer().error("installer reset: it did not come back ready");
    return InstallerReset::Ending::failed;
}

void InstallerResetRun::waitForReset() {
    std::lock_guard lock(resetLock_);
}

}  // namespace quellmark
