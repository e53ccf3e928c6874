#pragma once
// The question that the cask source answers: which cask stands for an application. Callers that
// need a match take a `HomebrewCaskMatching` and treat "no matcher" as no match.
//
// Thread contract: plain values; a matcher may be asked from many threads at once.

#include <stop_token>

#include "QuellmarkCore/models/CaskMatch.hpp"

namespace quellmark {

struct InstalledApp;

class HomebrewCaskMatching {
  public:
    virtual ~HomebrewCaskMatching();

    /// The match for `app`. Throws when the cask index cannot be had; `CancelledError` when
    /// `stop` is requested.
    virtual CaskMatch identityMatch(const InstalledApp& app, std::stop_token stop) = 0;
};

}  // namespace quellmark
