#pragma once
// Fetching updates. So far only the rule that readers of feeds share: the https form of a plain
// http address, which a download or feed is read at instead of the address as written.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/support/Url.hpp"

#include <optional>

namespace quellmark {

class Downloader {
  public:
    Downloader() = delete;

    /// For an http address with a host and no port or port 80: the same address with the scheme
    /// https and no port. nullopt for every other address (other schemes, another port, no host).
    static std::optional<Url> secureVariant(const Url& url);
};

}  // namespace quellmark
