#pragma once
// Matching an installed application to the Homebrew cask that stands for it.
// Thread contract: may be asked from several threads at once.

#include "QuellmarkCore/models/InstalledApp.hpp"

#include <optional>
#include <stop_token>
#include <string>

namespace quellmark {

/// The outcome of a match: the cask's token, or the code of why no cask stands for the copy.
struct CaskMatch {
    std::optional<std::string> token;
    std::optional<std::string> refusal;
    friend bool operator==(const CaskMatch&, const CaskMatch&) = default;
};

class HomebrewCaskMatching {
  public:
    virtual ~HomebrewCaskMatching() = default;
    /// Blocks; throws when the cask index is not available.
    virtual CaskMatch identityMatch(const InstalledApp& app, std::stop_token stop) = 0;
};

}  // namespace quellmark
