#pragma once
// One refresh at a time for one library page, with at most one more queued behind it, and tokens
// that tell a superseded refresh its result is stale. A refresh calls `begin()`: without a token
// the request is queued; with one it reads, publishes only while `isCurrent(token)` holds, then
// calls `finish(token)` and starts again at once when that answers true. Switching the page off
// calls `reset()`, which makes every token handed out so far stale.
//
// Thread contract: a plain value without a lock; its owner calls it from one thread.

#include <cstdint>
#include <optional>

namespace quellmark {

class LibraryRefreshGate {
  public:
    using Token = std::int64_t;

    bool isRunning() const { return running_.has_value(); }
    /// A token when the caller may start a refresh now; nothing when one runs (the request is
    /// then queued).
    std::optional<Token> begin();
    bool isCurrent(Token token) const;
    /// Ends the refresh holding `token`; true when a request was queued meanwhile and the caller
    /// should refresh again at once. A stale token changes nothing and answers false.
    bool finish(Token token);
    /// Forgets the running refresh and any queued one.
    void reset();

    Token generation() const { return generation_; }
    std::optional<Token> running() const { return running_; }
    bool queued() const { return queued_; }

    friend bool operator==(const LibraryRefreshGate&, const LibraryRefreshGate&) = default;

  private:
    Token generation_ = 0;
    std::optional<Token> running_;
    bool queued_ = false;
};

}  // namespace quellmark
