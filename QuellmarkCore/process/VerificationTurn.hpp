#pragma once
// The process-wide turn that code-signature and Gatekeeper tools take, so that only one of them
// runs at a time. Install work goes ahead of every waiting background check (never ahead of the
// holder); within a precedence, first come first served. Install work waits at most its patience
// and then runs without the turn; background work waits until it holds or is stopped. A holder
// that has kept the turn for its whole patience is dropped by the next waiter, so one hung tool
// cannot hold up the rest (from then on both tools may run at once). A stopped waiter leaves at
// once. Copy children (`backup`, `stage`) never use the turn.
//
// Time (deadlines, holding ages) is read from the injected clock; waiters re-check at least every
// 0.1 s of real time and are woken at once by hand-overs and by their stop token.
//
// Thread contract: every member may be called from any thread; `take` blocks its thread while it
// waits. The line is guarded by one mutex, never held while a body runs.

#include "QuellmarkCore/process/InstallLimits.hpp"
#include "QuellmarkCore/support/Clock.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace quellmark {

class VerificationTurn {
  public:
    enum class Precedence { install, background };

    explicit VerificationTurn(std::shared_ptr<Clock> clock = Clock::system());
    VerificationTurn(const VerificationTurn&) = delete;
    VerificationTurn& operator=(const VerificationTurn&) = delete;

    /// The turn the application uses, on the system clock.
    static VerificationTurn& shared();

    /// Runs `body` holding the turn (or, for install work whose patience ran out, without it) and
    /// hands the turn on when the body returns or throws. Throws `CancelledError` when `stop` is
    /// requested while waiting. `backup` and `stage` children run `body` at once.
    template <class Body>
    auto take(InstallChild child, double patience, Precedence precedence, std::stop_token stop,
              Body&& body) -> decltype(body()) {
        if (child == InstallChild::backup || child == InstallChild::stage) {
            return body();
        }
        const auto held = wait(patience, precedence, stop);
        struct Leave {
            VerificationTurn& turn;
            std::optional<std::uint64_t> id;
            ~Leave() {
                if (id) {
                    turn.finish(*id);
                }
            }
        } leave{*this, held};
        return body();
    }

    /// The precedences of the tickets in the line, head first (for tests and diagnostics).
    std::vector<Precedence> line() const;

    /// Blocks (really) until the line holds at least `count` tickets; false after `timeout`.
    /// A test seam, like `ManualClock::waitForSleepers`.
    bool waitForLine(std::size_t count,
                     std::chrono::nanoseconds timeout = std::chrono::seconds(30)) const;

  private:
    struct Ticket {
        std::uint64_t id;
        Precedence precedence;
        double patience;
        std::optional<std::chrono::steady_clock::time_point> heldSince;
    };

    /// Waits for the turn; the ticket's id when it holds, nothing when the deadline passed.
    std::optional<std::uint64_t> wait(double patience, Precedence precedence,
                                      std::stop_token stop);
    void finish(std::uint64_t id);

    // Called with the mutex held.
    void join(Ticket ticket);
    void handOver(std::chrono::steady_clock::time_point at);
    void leave(std::uint64_t id);
    bool headOverdue(std::chrono::steady_clock::time_point now) const;

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::deque<Ticket> line_;
    std::uint64_t nextId_ = 1;
};

}  // namespace quellmark
