#include "QuellmarkCore/process/VerificationTurn.hpp"

#include <algorithm>
#include <cmath>

#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"

namespace quellmark {

namespace {

constexpr auto kTurnPollInterval = std::chrono::milliseconds(100);

std::chrono::steady_clock::duration turnSeconds(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

VerificationTurn::VerificationTurn(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

VerificationTurn& VerificationTurn::shared() {
    static VerificationTurn turn;
    return turn;
}

std::optional<std::uint64_t> VerificationTurn::wait(double patience, Precedence precedence,
                                                    std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    // A patience beyond a century is as good as none and must not overflow the time point.
    if (precedence == Precedence::install && std::isfinite(patience) && patience < 3.0e9) {
        deadline = clock_->monotonicNow() + turnSeconds(std::max(patience, 0.0));
    }
    // A worker of the pool that waits here lets the pool start another for queued work.
    std::optional<TaskPool::BlockingScope> blocking;
    std::unique_lock lock(mutex_);
    const auto id = nextId_++;
    join({id, precedence, patience, std::nullopt});
    while (true) {
        if (line_.front().id == id) {
            return id;
        }
        if (stop.stop_requested()) {
            leave(id);
            throw CancelledError();
        }
        const auto now = clock_->monotonicNow();
        if (headOverdue(now)) {
            line_.pop_front();
            handOver(now);
            continue;
        }
        if (deadline && now >= *deadline) {
            leave(id);
            return std::nullopt;
        }
        if (!blocking) {
            blocking.emplace();
        }
        // The poll is real time: the clock may be a test's, which only moves when told to.
        changed_.wait_for(lock, stop, kTurnPollInterval, [] { return false; });
    }
}

void VerificationTurn::finish(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    leave(id);
}

bool VerificationTurn::headOverdue(std::chrono::steady_clock::time_point now) const {
    if (line_.empty() || !line_.front().heldSince) {
        return false;
    }
    const double patience = line_.front().patience;
    if (!std::isfinite(patience)) {
        return false;  // infinite or not a number: never dropped
    }
    return std::chrono::duration<double>(now - *line_.front().heldSince).count() >= patience;
}

void VerificationTurn::join(Ticket ticket) {
    if (line_.empty()) {
        ticket.heldSince = clock_->monotonicNow();
        line_.push_back(ticket);
    } else if (ticket.precedence == Precedence::background) {
        line_.push_back(ticket);
    } else {
        auto at = line_.begin() + 1;
        for (auto it = line_.begin() + 1; it != line_.end(); ++it) {
            if (it->precedence == Precedence::install) {
                at = it + 1;
            }
        }
        line_.insert(at, ticket);
    }
    // Wakes nobody but test seams waiting for the line to grow.
    changed_.notify_all();
}

void VerificationTurn::handOver(std::chrono::steady_clock::time_point at) {
    if (!line_.empty() && !line_.front().heldSince) {
        line_.front().heldSince = at;
    }
    changed_.notify_all();
}

void VerificationTurn::leave(std::uint64_t id) {
    const bool wasHead = !line_.empty() && line_.front().id == id;
    std::erase_if(line_, [id](const Ticket& ticket) { return ticket.id == id; });
    if (wasHead) {
        handOver(clock_->monotonicNow());
    } else {
        changed_.notify_all();
    }
}

std::vector<VerificationTurn::Precedence> VerificationTurn::line() const {
    std::lock_guard lock(mutex_);
    std::vector<Precedence> result;
    for (const auto& ticket : line_) {
        result.push_back(ticket.precedence);
    }
    return result;
}

bool VerificationTurn::waitForLine(std::size_t count, std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return line_.size() >= count; });
}

}  // namespace quellmark
