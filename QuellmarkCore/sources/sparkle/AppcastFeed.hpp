#pragma once
// One parsed appcast: the feed's page and its releases.
//
// A plain value: copied freely, compared field by field, safe on any thread.

#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <vector>

namespace quellmark {

struct AppcastFeed {
    /// The page the feed names for the application (the channel's "link"), not resolved.
    std::optional<Url> link;
    /// The releases in document order.
    std::vector<AppcastItem> items;
    /// When the HTTP layer last confirmed the document with its server; the fetching code fills
    /// it, parsers leave it absent.
    std::optional<Date> sourceConfirmedAt;

    friend bool operator==(const AppcastFeed&, const AppcastFeed&) = default;
};

}  // namespace quellmark
