#pragma once
// The betas an appcast offers beside the release line an installed copy follows, newest first,
// for the update controller to list.
//
// Thread contract: static functions that parse the bytes they are given; any thread.

#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class BetaCatalog {
  public:
    BetaCatalog() = delete;

    struct Beta {
        /// The item's display version, or its build when it has none.
        std::string version;
        /// The item's channel, trimmed of white space, as written.
        std::string channel;

        friend bool operator==(const Beta&, const Beta&) = default;
    };

    /// The betas of a fetched feed (the vendor JSON service's answer or an appcast, by its
    /// address) beside the release line of the installed version. Unreadable data: none.
    static std::vector<Beta> betas(std::string_view feedData, const Url& feed,
                                   const std::optional<std::string>& installedVersion);
    /// The betas of appcast data, with no release line.
    static std::vector<Beta> betas(std::string_view appcastData);

    /// The items of a named channel other than the line, newest build first (equal builds in
    /// feed order).
    static std::vector<Beta> betas(const std::vector<AppcastItem>& items,
                                   const std::optional<std::string>& line);
};

}  // namespace quellmark
