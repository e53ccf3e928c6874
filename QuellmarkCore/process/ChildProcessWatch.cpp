#include "QuellmarkCore/process/ChildProcessWatch.hpp"

#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace quellmark {

ChildProcessWatch::ChildProcessWatch(std::stop_token stop, Limit limit,
                                     VerificationTurn::Precedence precedence,
                                     VerificationTurn& turn, Execute execute)
    : stop_(std::move(stop)),
      limit_(std::move(limit)),
      turn_(&turn),
      precedence_(precedence),
      execute_(execute ? std::move(execute) : Execute(&SystemCommandExecutor::run)) {}

ChildProcessWatch::Limit ChildProcessWatch::sized(InstallLimits limits, std::int64_t bytes) {
    return [limits = std::move(limits), bytes](InstallChild child) {
        return limits.seconds(child, bytes);
    };
}

ChildProcessWatch::Limit ChildProcessWatch::sizedTo(InstallLimits limits,
                                                    std::vector<std::filesystem::path> bundles) {
    struct MeasuredOnce {
        std::mutex mutex;
        std::vector<std::filesystem::path> bundles;
        std::optional<std::int64_t> measured;

        std::int64_t bytes() {
            std::lock_guard lock(mutex);
            if (!measured) {
                std::int64_t largest = 0;
                for (const auto& bundle : bundles) {
                    largest = std::max(largest, InstallLimits::allocatedBytes(bundle));
                }
                measured = largest;
            }
            return *measured;
        }
    };
    auto once = std::make_shared<MeasuredOnce>();
    once->bundles = std::move(bundles);
    return [limits = std::move(limits), once](InstallChild child) {
        return limits.seconds(child, once->bytes());
    };
}

namespace {

struct ForwardStop {
    std::stop_source* target;
    void operator()() const noexcept { target->request_stop(); }
};

}  // namespace

CommandResult ChildProcessWatch::run(InstallChild child, const std::string& executable,
                                     std::vector<std::string> arguments, std::stop_token alsoStop,
                                     std::int64_t outputLimit) {
    // The caller's own stop reaches the tool as surely as the watch's.
    std::stop_token stop = stop_;
    std::stop_source both;
    std::optional<std::stop_callback<ForwardStop>> fromWatch;
    std::optional<std::stop_callback<ForwardStop>> fromCaller;
    if (alsoStop.stop_possible()) {
        fromWatch.emplace(stop_, ForwardStop{&both});
        fromCaller.emplace(alsoStop, ForwardStop{&both});
        stop = both.get_token();
    }

    const double limit = limit_(child);
    // An unbounded child still waits for the turn no longer than the standard floor.
    const double patience =
        std::isfinite(limit) ? limit : InstallLimits::standard().seconds(child, 0);
    // Not a number or negative gives 0 (ends at once); infinity stays: no time limit.
    const double timeout = limit >= 0 ? limit : 0;
    const CommandRequest request(executable, std::move(arguments), {}, outputLimit, timeout);
    try {
        return turn_->take(child, patience, precedence_, stop,
                           [&] { return execute_(request, stop); });
    } catch (const CancelledError&) {
        throw record(InstallInterruption::stopped());
    } catch (const CommandExecutionError& error) {
        if (error.kind() != CommandExecutionErrorKind::timedOut) {
            throw;
        }
        throw record(InstallInterruption::overran(child, limit));
    }
}

CommandResult ChildProcessWatch::run(ChildProcessWatch* current, InstallChild child,
                                     const std::string& executable,
                                     std::vector<std::string> arguments, std::stop_token stop,
                                     std::int64_t outputLimit) {
    if (current != nullptr) {
        return current->run(child, executable, std::move(arguments), std::move(stop),
                            outputLimit);
    }
    ChildProcessWatch own(std::move(stop), sized(InstallLimits::standard(), 0),
                          VerificationTurn::Precedence::background, VerificationTurn::shared());
    return own.run(child, executable, std::move(arguments), {}, outputLimit);
}

void ChildProcessWatch::settle(const ChildProcessWatch& watch, const InstallStop& installStop,
                               const std::stop_token& callerStop, std::exception_ptr failure) {
    const auto first = watch.interruption();
    // An overrun says why the work ended, unless the caller had stopped it anyway.
    if (!installStop.isRequested() && first && first->kind() == InstallInterruptionKind::overran) {
        throw *first;
    }
    if (callerStop.stop_requested() || installStop.isRequested() || first) {
        throw CancelledError();  // the late result, if any, is dropped
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::optional<InstallInterruption> ChildProcessWatch::interruption() const {
    std::lock_guard lock(mutex_);
    return first_;
}

InstallInterruption ChildProcessWatch::record(InstallInterruption interruption) {
    std::lock_guard lock(mutex_);
    if (!first_) {
        first_ = interruption;
    }
    return interruption;
}

}  // namespace quellmark
