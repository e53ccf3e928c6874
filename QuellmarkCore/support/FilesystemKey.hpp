#pragma once
// One path component for an identifier (as a rule a bundle identifier): readable, safe as a file
// or folder name, at most 48 characters before its digest, and unique for identifiers that differ
// only in characters that had to be replaced. Staging folders, shared downloads and the payload
// sweep name their per-application entries with it, so one identifier always gives one key.
//
// Thread contract: a pure function; any thread.

#include <string>
#include <string_view>

namespace quellmark::FilesystemKey {

/// Letters, marks and digits (any script) and "-", "_", "." kept, any other scalar made "-"; the
/// first 48 scalars; "." and "-" trimmed from both ends ("app" when nothing is left); then "-" and
/// the first 8 bytes of the SHA-256 of the identifier's UTF-8 bytes as 16 lower-case hex digits.
std::string component(std::string_view identifier);

}  // namespace quellmark::FilesystemKey
