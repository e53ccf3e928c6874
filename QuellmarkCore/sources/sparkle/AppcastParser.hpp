#pragma once
// Reads the bytes of an appcast (an RSS document with Sparkle's extensions) into AppcastFeed.
//
// One forward pass over libxml2's SAX events. Namespaces are our own: names are taken as written
// and the parser keeps its own scopes of declarations, so any prefix bound to the Sparkle
// namespace reads as "sparkle:", while "sparkle:" itself reads so even when undeclared (only a
// critical-update marker needs a real binding). Lenient: apart from bytes that are no XML
// document, whatever cannot be read is left absent. A hostile feed costs time in proportion to
// its size: declarations are scoped without copying, and an item keeps at most its first 64
// localised release-notes links and descriptions to choose from.
//
// Appcasts are untrusted: the reader never touches the network, loads no DTD and substitutes no
// entity of the document's own; a document that uses one is refused as malformed, so an entity
// expansion attack costs nothing.
//
// Thread contract: stateless functions; each call owns its parse state and runs synchronously on
// the caller's thread; any number may run at once.

#include "QuellmarkCore/sources/sparkle/AppcastFeed.hpp"
#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"
#include "QuellmarkCore/support/Url.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark {

class AppcastParser {
  public:
    /// The namespace URI appcasts bind to the prefix "sparkle:", compared exactly.
    static constexpr std::string_view kSparkleNamespace =
        "http://www.andymatuschak.org/xml-namespaces/sparkle";

    /// The feed read from `bytes`; addresses inside items resolve against `feed`. Localised
    /// release notes and descriptions are chosen by `preferredLanguages`. `sourceConfirmedAt` is
    /// left absent. Throws AppcastError (malformed) for bytes that are no well-formed XML document
    /// or hold no element.
    static AppcastFeed parseFeed(std::string_view bytes, const std::optional<Url>& feed,
                                 const std::vector<std::string>& preferredLanguages);

    /// The items alone, with no feed address: relative item addresses are left absent, since
    /// they have nothing to resolve against.
    static std::vector<AppcastItem> parse(std::string_view bytes,
                                          const std::vector<std::string>& preferredLanguages);

    /// An address from the document: an absolute URL as it stands, a relative one resolved
    /// against `base` (RFC 3986); absent for text that is no URL, and for a relative reference
    /// without a base.
    static std::optional<Url> address(std::string_view text, const std::optional<Url>& base);
};

}  // namespace quellmark
