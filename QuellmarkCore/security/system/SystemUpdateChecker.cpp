#include "QuellmarkCore/security/system/SystemUpdateChecker.hpp"

#include "QuellmarkCore/models/SoftwareUpdateListParser.hpp"
#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/Overloaded.hpp"
#include "QuellmarkCore/support/Wording.hpp"

#include <string>
#include <utility>

namespace quellmark {

namespace {

std::string couldNotAsk(std::string_view why) {
    return wording::filled("Software Update could not be asked: %@", {why});
}

}  // namespace

SystemUpdateChecker::SystemUpdateChecker(Run run, std::shared_ptr<Clock> clock, int currentMajor)
    : run_(std::move(run)),
      clock_(clock ? std::move(clock) : Clock::system()),
      currentMajor_(currentMajor) {}

const std::shared_ptr<SystemUpdateChecker>& SystemUpdateChecker::shared() {
    static const auto checker =
        std::make_shared<SystemUpdateChecker>([tools = MacTools::live()] { return runList(tools); },
                                              Clock::system(), RunningMacOS::current().major);
    return checker;
}

ToolOutcome SystemUpdateChecker::runList(const MacTools& tools) {
    ToolRunOptions options;
    options.timeoutSeconds = kTimeLimitSeconds;
    options.outputLimit = kOutputLimit;
    return tools.run(MacTool::softwareupdate, {"--list"}, options);
}

SystemUpdateState SystemUpdateChecker::check(bool force, const SystemUpdateChoices& choices,
                                             std::stop_token stop) {
    if (!choices.checks) {
        std::lock_guard guard(lock_);
        state_ = SystemUpdateState::unknown();
        forgetTimes();
        return state_;
    }
    return check(force, std::move(stop));
}

SystemUpdateState SystemUpdateChecker::check(bool force, std::stop_token stop) {
    std::unique_lock guard(lock_);
    if (const std::shared_ptr<Flight> flight = inFlight_) {
        ++joining_;
        landed_.wait(guard, stop, [&] { return flight->landed; });
        --joining_;
        return flight->landed ? flight->outcome : state_;
    }
    if (!force) {
        // A clock that went back keeps what is kept fresh.
        const Date now = clock_->now();
        if (lastSuccess_ && now - *lastSuccess_ < kSuccessKept)
            return state_;
        if (lastFailure_ && now - *lastFailure_ < kFailureKept)
            return state_;
    }
    auto flight = std::make_shared<Flight>();
    inFlight_ = flight;
    guard.unlock();
    return perform(flight);
}

SystemUpdateState SystemUpdateChecker::perform(const std::shared_ptr<Flight>& flight) {
    const Date runTime = clock_->now();
    std::optional<std::vector<SystemUpdate>> listed;
    std::string reason;
    try {
        const ToolOutcome outcome = run_();
        std::visit(
            Overloaded{
                [&](const CommandResult& result) {
                    const std::string joined = result.stdout + "\n" + result.stderr;
                    if (result.status == 0 ||
                        joined.find(SoftwareUpdateListParser::nothingAvailable) !=
                            std::string::npos) {
                        listed = SoftwareUpdateListParser::parse(joined, currentMajor_);
                    } else {
                        reason = wording::filled("Software Update ended with code %lld.",
                                                 {std::int64_t{result.status}});
                    }
                },
                [&](const ToolNotAvailable& absent) { reason = couldNotAsk(absent.sentence()); },
            },
            outcome);
    } catch (const CommandExecutionError& error) {
        reason = error.what();
    } catch (const std::exception& error) {
        reason = couldNotAsk(error.what());
    }
    if (!listed)
        Log::category("security").info("system updates not read: {}", reason);

    std::lock_guard guard(lock_);
    if (listed) {
        state_ = SystemUpdateState::current(std::move(*listed), runTime);
        if (!flight->expired) {
            lastSuccess_ = runTime;
            lastFailure_.reset();
        }
    } else {
        state_ = SystemUpdateState::failed(std::move(reason), state_.updates(), state_.checkedAt());
        if (!flight->expired)
            lastFailure_ = runTime;
    }
    flight->outcome = state_;
    flight->landed = true;
    if (inFlight_ == flight)
        inFlight_.reset();
    landed_.notify_all();
    return state_;
}

void SystemUpdateChecker::forgetTimes() {
    lastSuccess_.reset();
    lastFailure_.reset();
    if (inFlight_)
        inFlight_->expired = true;
}

void SystemUpdateChecker::expire() {
    std::lock_guard guard(lock_);
    forgetTimes();
}

std::size_t SystemUpdateChecker::joiningChecks() const {
    std::lock_guard guard(lock_);
    return joining_;
}

SystemUpdateState SystemUpdateChecker::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

}  // namespace quellmark
