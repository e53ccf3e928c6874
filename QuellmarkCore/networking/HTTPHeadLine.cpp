#include "QuellmarkCore/networking/HTTPHeadLine.hpp"

#include <charconv>

namespace quellmark {

namespace {

std::string_view headLineTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

HTTPHeadLine HTTPHeadLine::read(std::string_view line) {
    HTTPHeadLine out;
    if (line.starts_with("HTTP/")) {
        out.kind = Kind::statusLine;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            const auto code = line.substr(space + 1, 3);
            std::from_chars(code.data(), code.data() + code.size(), out.status);
        }
        return out;
    }
    const auto content = headLineTrimmed(line);
    if (content.empty()) {
        out.kind = Kind::blank;
        return out;
    }
    const auto colon = content.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        out.kind = Kind::field;
        out.name = std::string(content.substr(0, colon));
        out.value = std::string(headLineTrimmed(content.substr(colon + 1)));
    }
    return out;
}

}  // namespace quellmark
