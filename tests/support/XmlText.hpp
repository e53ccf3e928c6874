#pragma once
// Text and attribute values for the XML documents the harness writes (feeds, package
// distributions): markup and quotation marks escaped.

#include <string>
#include <string_view>

namespace quellmark::testing {

inline std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace quellmark::testing
