#pragma once
// Area-private text helpers of the executor: decoding output bytes and cutting texts to their
// last characters. Not part of the public API.

#include <cstdint>
#include <string>
#include <string_view>

namespace quellmark::process_text {

/// Bytes as UTF-8, each invalid sequence (maximal ill-formed subpart) becoming one U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

/// The last `count` grapheme clusters of `text` (all of it when it has no more); "" for count <= 0.
std::string lastCharacters(std::string text, std::int64_t count);

}  // namespace quellmark::process_text
