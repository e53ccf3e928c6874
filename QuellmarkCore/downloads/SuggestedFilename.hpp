#pragma once
// The file name an answer suggests for what it serves: the name its Content-Disposition gives, or
// else the last component of the address that answered. A name from the header is reduced to its
// last path component, so "../x" suggests "x"; a name that is only ".." or "." stays as it is for
// the caller to refuse. A name holding NUL names nothing (the file system would cut it short).
//
// Thread contract: a pure function; any thread.

#include "QuellmarkCore/networking/HTTPTransfer.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

/// nullopt when neither the header nor the address names anything.
std::optional<std::string> suggestedFilename(const HTTPResponseHead& head);

/// The file name of a Content-Disposition value: "filename*" (RFC 8187, UTF-8 or ASCII only)
/// before "filename" (a token or a quoted string), reduced to its last path component.
std::optional<std::string> dispositionFilename(std::string_view headerValue);

}  // namespace quellmark
