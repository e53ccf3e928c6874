#pragma once
// The outcome of matching an installed application to a Homebrew cask, and the question that
// the cask source answers. Only the interface lives here until the cask source itself is built;
// callers that need a match take a `HomebrewCaskMatching` and treat "no matcher" as no match.
//
// Thread contract: plain values; a matcher may be asked from many threads at once.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quellmark {

struct InstalledApp;

/// Which evidence matched. Raw values: "channel-file", "brew-installed", "catalogue",
/// "published-id", "filename", "display-name".
enum class CaskMatchBranch {
    channelFile,
    brewInstalled,
    catalogue,
    publishedID,
    fileName,
    displayName
};

std::string_view rawValue(CaskMatchBranch branch) noexcept;
std::optional<CaskMatchBranch> caskMatchBranch(std::string_view raw) noexcept;

struct CaskMatch {
    std::optional<std::string> token;       // the matched cask
    std::optional<CaskMatchBranch> branch;  // which evidence matched
    std::optional<std::string> refusal;     // the reason code when a match was refused

    friend bool operator==(const CaskMatch&, const CaskMatch&) = default;
};

class HomebrewCaskMatching {
  public:
    virtual ~HomebrewCaskMatching();

    /// The match for `app`. Throws when the cask index cannot be had; `CancelledError` when
    /// `stop` is requested.
    virtual CaskMatch identityMatch(const InstalledApp& app, std::stop_token stop) = 0;
};

}  // namespace quellmark
