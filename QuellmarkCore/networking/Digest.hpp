#pragma once
// SHA-256 as 64 lower-case hexadecimal digits: cache keys and token fingerprints.

#include <string>
#include <string_view>

namespace quellmark {

std::string sha256Hex(std::string_view bytes);

}  // namespace quellmark
