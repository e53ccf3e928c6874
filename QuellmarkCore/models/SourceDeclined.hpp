#pragma once
// The error a source throws when it declines an application, as distinct from failing to answer:
// it refuses what it found (`refused`), or has nothing to hold against the installed version
// (`nothingToCompare`, with `failsGatekeeper` when a cask was retired for failing Gatekeeper).

#include <string>

#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

enum class SourceDeclinedKind { nothingToCompare, refused };

class SourceDeclined : public KindedError<SourceDeclinedKind> {
  public:
    SourceDeclined(std::string reason, SourceDeclinedKind kind, bool failsGatekeeper)
        : KindedError(kind, std::move(reason)), failsGatekeeper_(failsGatekeeper) {}

    /// The sentence to show.
    std::string reason() const { return what(); }
    bool failsGatekeeper() const noexcept { return failsGatekeeper_; }

    friend bool operator==(const SourceDeclined& a, const SourceDeclined& b) {
        return a.reason() == b.reason() && a.kind() == b.kind() &&
               a.failsGatekeeper_ == b.failsGatekeeper_;
    }

  private:
    bool failsGatekeeper_;
};

}  // namespace quellmark
