#pragma once
// One line of an answer's head as libcurl hands it over (line ending included): a status line, a
// header field, the blank line that ends the head, or something else, which is ignored.
//
// Thread contract: pure function; any thread.

#include <string>
#include <string_view>

namespace quellmark {

struct HTTPHeadLine {
    enum class Kind { statusLine, field, blank, ignored };

    Kind kind = Kind::ignored;
    /// statusLine: the three characters after the first space read as a number as far as they
    /// go (a leading "-" included); 0 when they do not begin one.
    long status = 0;
    /// field: the text before the first colon (never empty, never beginning with a space or tab)
    /// and the text after it without spaces, tabs or the line ending at either end.
    std::string name;
    std::string value;

    /// A line beginning "HTTP/" is a status line; one that holds nothing but spaces, tabs and
    /// its line ending is blank; one with a colon after at least one character is a field.
    static HTTPHeadLine read(std::string_view line);
};

}  // namespace quellmark
