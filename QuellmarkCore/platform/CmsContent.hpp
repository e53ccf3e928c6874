#pragma once
// The embedded content of a CMS (PKCS #7) signed message, through OpenSSL, in place of the
// platform's CMS decoder. Only the content is taken: the message's signature is not evaluated
// (callers that need an answer they can trust must not use this).
//
// Thread contract: a pure function; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quellmark::cms {

/// The content bytes; nullopt when the bytes are not a CMS message or carry no content.
std::optional<std::vector<std::uint8_t>> embeddedContent(std::span<const std::uint8_t> message);

}  // namespace quellmark::cms
