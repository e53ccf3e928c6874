#pragma once
// The outcome of matching an installed application to a Homebrew cask. It lives below the cask
// source because the stored verdict of an offered update is made from it.
//
// Thread contract: plain values; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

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

}  // namespace quellmark
