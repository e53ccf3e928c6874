// Lines of an answer's head as libcurl hands them over, from any server. A field has a name that
// holds no colon and begins with no blank, a value without blanks at either end, and written back
// as a line it reads as the same field; a status is read from three characters at most.

#include "QuellmarkCore/networking/HTTPHeadLine.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {
namespace {

bool headLineIsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

QUELLMARK_FUZZ_TARGET(http_head_line) {
    withinLinearTime(data.size(), [&] {
        const auto line = HTTPHeadLine::read(text(data));
        check(line.status >= -99 && line.status <= 999, "a status of more than three characters");
        if (line.kind != HTTPHeadLine::Kind::field) {
            check(line.name.empty() && line.value.empty(), "a field's text on another line");
            return;
        }
        check(!line.name.empty() && line.name.find(':') == std::string::npos,
              "a field name that is empty or holds a colon");
        check(!headLineIsBlank(line.name.front()) &&
                  (line.value.empty() ||
                   (!headLineIsBlank(line.value.front()) && !headLineIsBlank(line.value.back()))),
              "a field name or value with blanks at an end");
        check(line.value.empty() || (line.value.back() != '\r' && line.value.back() != '\n'),
              "a field value that keeps its line ending");
        // An indented line may name a field "HTTP/…"; unindented, that is a status line.
        if (line.name.starts_with("HTTP/")) {
            return;
        }
        const auto again = HTTPHeadLine::read(line.name + ": " + line.value + "\r\n");
        check(again.kind == HTTPHeadLine::Kind::field && again.name == line.name &&
                  again.value == line.value,
              "a field written back reads as another");
    });
}

}  // namespace quellmark::fuzz
