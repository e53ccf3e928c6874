#include "QuellmarkCore/install/Payload.hpp"

#include <vector>

namespace quellmark {
namespace {

// Every part between separators, empty ones included.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isFourDigitGroup(std::string_view group) {
    if (group.size() != 4) {
        return false;
    }
    for (const char c : group) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string asciiLowercase(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

}  // namespace

std::optional<std::string> Payload::install4jApplication(std::string_view identifier) {
    const auto lower = asciiLowercase(identifier);
    const auto parts = splitKeepingEmpty(lower, '.');
    if (parts.size() < 4 || parts[0] != "com" || parts[1] != "install4j") {
        return std::nullopt;
    }
    const auto groups = splitKeepingEmpty(parts[2], '-');
    if (groups.size() != 4) {
        return std::nullopt;
    }
    for (const auto group : groups) {
        if (!isFourDigitGroup(group)) {
            return std::nullopt;
        }
    }
    return std::string(parts[2]);
}

}  // namespace quellmark
