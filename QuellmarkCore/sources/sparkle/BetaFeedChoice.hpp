#pragma once
// Choosing between a stable and a beta release of one application (from a beta feed, a test
// feed or a beta channel), and carrying over to the answer what the other one held back.
//
// Thread contract: static pure functions; `carrying` reads the time it is given; any thread.

#include "QuellmarkCore/models/RemoteRelease.hpp"
#include "QuellmarkCore/support/Date.hpp"

#include <chrono>
#include <optional>

namespace quellmark {

class BetaFeedChoice {
  public:
    BetaFeedChoice() = delete;

    /// Whether the beta should answer: it runs on this Mac and is newer than the stable release,
    /// or the stable release does not run here (or is absent).
    static bool prefersBeta(const std::optional<RemoteRelease>& stable,
                            const std::optional<RemoteRelease>& beta);

    /// The release that answers: the beta (marked `prerelease`, with the stable release it set
    /// aside recorded) when it is preferred, else the stable one; each carries the other's facts.
    static std::optional<RemoteRelease> answer(const std::optional<RemoteRelease>& stable,
                                               const std::optional<RemoteRelease>& beta,
                                               Date now = std::chrono::system_clock::now());

    /// `release` with the facts of the release it held back carried over: the older confirmation,
    /// the later release date, newer versions needing a newer macOS or Apple silicon, and an
    /// announced upgrade still above its major version.
    static RemoteRelease carrying(RemoteRelease release, const RemoteRelease& heldBack,
                                  Date now = std::chrono::system_clock::now());
};

}  // namespace quellmark
