#include "QuellmarkCore/install/LaunchdSystemDomain.hpp"

#include <algorithm>

namespace quellmark {

namespace {
constexpr std::size_t kLongestLabel = 255;
}

bool LaunchdSystemDomain::isLabel(std::string_view text) {
    // Every allowed character is one ASCII byte, so counting bytes counts characters here; a text
    // that fails the byte test is refused whatever its length.
    if (text.empty() || text.size() > kLongestLabel) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

}  // namespace quellmark
