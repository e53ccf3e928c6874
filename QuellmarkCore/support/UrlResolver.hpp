#pragma once
// Resolving many references against one base URL, for a document that holds many addresses.
//
// Thread contract: an immutable value; any thread.

#include <memory>
#include <optional>
#include <string_view>

#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

/// The same answers as `base.resolving(reference)`, with the base parsed once rather than for
/// each reference, and plain addresses (an "http" or "https" URL of a plain host name and
/// characters that need no escaping, no port, no dot segments; a plain path, "/path" or "?query"
/// against a plain base) split and joined without libcurl, which writes such text unchanged.
class UrlResolver {
  public:
    /// The same answers as `Url::parse`, cheaper for plain addresses.
    static std::optional<Url> parse(std::string_view text);

    explicit UrlResolver(Url base);
    ~UrlResolver();
    UrlResolver(UrlResolver&&) noexcept;
    UrlResolver& operator=(UrlResolver&&) noexcept;

    std::optional<Url> resolving(std::string_view reference) const;
    const Url& base() const noexcept { return base_; }

  private:
    struct Parsed;
    Url base_;
    std::unique_ptr<Parsed> parsed_;
};

}  // namespace quellmark
