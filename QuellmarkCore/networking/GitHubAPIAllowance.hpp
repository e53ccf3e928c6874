#pragma once
// How much of GitHub's hourly budget for requests sent without the token background work may spend.
//
// Learns the current rate window from the rate-limit header fields of GitHub API answers and admits
// a background request only while more than two thirds of the window remain; after a refusal
// (403/429) it stays closed until the refusal's retry time. Without a known window it admits at
// most 2 background requests per hour. Only the "core" budget is tracked; requests that carry the
// token are neither counted nor limited here.
//
// Thread contract: one shared instance; every member may be called from any thread. One private
// mutex guards the window, the closing time and the uncounted admissions; it is held only for
// in-memory work.

#include "QuellmarkCore/networking/HTTPTransfer.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Date.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

class GitHubAPIAllowance {
  public:
    struct Window {
        std::int64_t limit = 60;     // requests per window, at least 1
        std::int64_t remaining = 0;  // as GitHub last reported, or as counted since
        Date resetsAt;               // when GitHub starts a new window

        friend bool operator==(const Window&, const Window&) = default;
    };

    /// `clock` gives the wall time (GitHub's reset times are wall-clock dates).
    explicit GitHubAPIAllowance(std::shared_ptr<Clock> clock);

    /// Reads the rate-limit fields of an answer and observes them.
    void observe(const HTTPResponseHead& response);
    /// Updates the window and, for 403 and 429, closes the allowance. A resource other than "core"
    /// (in any letter case) changes nothing.
    void observe(long status, const std::optional<std::string>& resource,
                 std::optional<std::int64_t> limit, std::optional<std::int64_t> remaining,
                 std::optional<Date> resetsAt, std::optional<double> retryAfter);

    /// Whether one background request may be sent now; an admitted request is counted.
    bool admitsBackgroundRequest();
    /// Whether a background request would be refused now; counts nothing.
    bool refusesBackgroundRequests();

    /// The window as known now (for diagnostics and tests).
    std::optional<Window> window() const;

  private:
    bool admits(bool counting);  // lock held

    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::optional<Window> window_;
    std::optional<Date> closedUntil_;
    std::vector<Date> uncountedLookups_;
};

}  // namespace quellmark
