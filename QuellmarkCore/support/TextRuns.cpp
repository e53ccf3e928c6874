#include "QuellmarkCore/support/TextRuns.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark::unicode {

namespace {

bool isLetterOrNumber(char32_t c) {
    return isLetter(c) || isNumberCharacter(c);
}

}  // namespace

std::string lettersAndNumbers(std::string_view text) {
    std::u32string kept;
    for (const char32_t c : codePoints(text)) {
        if (isLetterOrNumber(c)) {
            kept.push_back(c);
        }
    }
    return fromCodePoints(kept);
}

std::vector<std::string> letterAndNumberRuns(std::string_view text) {
    std::vector<std::string> runs;
    std::u32string current;
    for (const char32_t c : codePoints(text)) {
        if (isLetterOrNumber(c)) {
            current.push_back(c);
        } else if (!current.empty()) {
            runs.push_back(fromCodePoints(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        runs.push_back(fromCodePoints(current));
    }
    return runs;
}

}  // namespace quellmark::unicode
