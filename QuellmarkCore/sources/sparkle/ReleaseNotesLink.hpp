#pragma once
// Release notes fetched from a page and cut to what is shown.
//
// Thread contract: pure functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

class ReleaseNotesLink {
  public:
    /// Characters (grapheme clusters) of page text shown at most.
    static constexpr std::size_t kCharacterLimit = 4000;

    /// The plain text of a fetched page, cut to `kCharacterLimit` characters and ended with an
    /// ellipsis when longer; nullopt when the page has no text.
    static std::optional<std::string> text(std::string_view html);

    /// Whether the release-notes page at `url` may be fetched: only for Sparkle updates, and only
    /// over https (plain http and every other scheme are never fetched).
    static bool isFetchable(UpdateChannel channel, const std::optional<Url>& url);
};

}  // namespace quellmark
