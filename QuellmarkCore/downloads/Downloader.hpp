#pragma once
// Fetching updates. So far the address rules: the https form of a plain http address, which a
// download or feed is read at instead of the address as written, and the two readings of a failed
// attempt that decide whether the server was reached and whether it lacks a secure variant.
//
// Thread contract: static pure functions; any thread.

#include "QuellmarkCore/networking/HTTPError.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>

namespace quellmark {

class Downloader {
  public:
    Downloader() = delete;

    /// For an http address with a host and no port or port 80: the same address with the scheme
    /// https and no port. nullopt for every other address (other schemes, another port, no host).
    static std::optional<Url> secureVariant(const Url& url);

    /// True when the server was never reached: nothing answered (`answered` false) and the failure
    /// is an unusable address, an unknown host, a refused connection or a failed name lookup.
    static bool addressDidNotAnswer(URLErrorKind error, bool answered) noexcept;

    /// True when a failed attempt on the https form of an http address proves that the server has
    /// no secure variant: nothing answered. Cancellation arrives as CancelledError and is never a
    /// URLError, so every transport failure without an answer counts.
    static bool showsNoSecureVariant(URLErrorKind error, bool answered) noexcept;
};

}  // namespace quellmark
