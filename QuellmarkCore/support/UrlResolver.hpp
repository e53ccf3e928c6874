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
/// each reference.
class UrlResolver {
  public:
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
