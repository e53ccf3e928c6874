#include "QuellmarkCore/outside/InstalledAnswers.hpp"

namespace quellmark {

InstalledAnswers::InstalledAnswers(LookUp lookUp, std::shared_ptr<Clock> clock)
    : lookUp_(std::move(lookUp)), clock_(std::move(clock)) {}

bool InstalledAnswers::isInstalled(std::string_view bundleID) {
    // Monotonic time: a change of the computer's date neither keeps nor drops answers.
    const auto now = clock_->monotonicNow();
    {
        std::lock_guard guard(lock_);
        const auto found = answers_.find(bundleID);
        if (found != answers_.end() && now - found->second.at < memory) {
            return found->second.installed;
        }
    }
    const bool installed = lookUp_ ? lookUp_(bundleID) : false;
    std::lock_guard guard(lock_);
    answers_.insert_or_assign(std::string(bundleID), Answer{installed, now});
    return installed;
}

}  // namespace quellmark
