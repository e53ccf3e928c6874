#include "QuellmarkCore/support/ShellWord.hpp"

namespace quellmark {

std::string shellWord(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace quellmark
