#include "QuellmarkCore/sources/curated/CuratedRule.hpp"

#include <string>

namespace quellmark {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// Drops one leading piece that cannot start a document's content; false when there was none.
bool dropPreamble(std::string_view& text) {
    constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";
    constexpr std::string_view kByteOrderMarks[] = {"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE"};
    if (!text.empty() && kWhiteSpace.find(text.front()) != std::string_view::npos) {
        text.remove_prefix(1);
        return true;
    }
    for (const auto mark : kByteOrderMarks) {
        if (startsWith(text, mark)) {
            text.remove_prefix(mark.size());
            return true;
        }
    }
    const auto skipPast = [&](std::string_view open, std::string_view close) {
        if (!startsWith(text, open)) {
            return false;
        }
        const auto end = text.find(close, open.size());
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + close.size());
        return true;
    };
    return skipPast("<?xml", "?>") || skipPast("<!--", "-->");
}

}  // namespace

bool CuratedRule::isWebPage(std::string_view data) {
    std::string lowered(data.substr(0, kWebPageProbeBytes));
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    std::string_view text = lowered;
    while (dropPreamble(text)) {
    }
    return startsWith(text, "<!doctype html") || startsWith(text, "<html");
}

}  // namespace quellmark
