#include "QuellmarkCore/models/DemoEdition.hpp"

#include "QuellmarkCore/versions/VersionText.hpp"

#include <array>
#include <vector>

namespace quellmark {

namespace vt = versiontext;

namespace {

constexpr std::array<std::string_view, 4> kEditionWords = {"demo", "trial", "eval", "evaluation"};

bool isEditionWord(std::string_view word) {
    return vt::lowerIsOneOf(word, kEditionWords);
}

struct Word {
    std::string_view text;
    std::optional<std::string_view> before;  // the character just before it, if any
};

/// The maximal runs of letters, each with the character that precedes it.
std::vector<Word> wordsOf(const vt::Chars& chars) {
    std::vector<Word> words;
    std::optional<std::size_t> start;
    for (std::size_t i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && vt::isLetter(chars[i])) {
            if (!start) {
                start = i;
            }
            continue;
        }
        if (start) {
            words.push_back({chars.slice(*start, i),
                             *start > 0 ? std::optional(chars[*start - 1]) : std::nullopt});
            start.reset();
        }
    }
    return words;
}

/// Removes the last character of a UTF-8 text.
void dropLastCharacter(std::string& text) {
    const vt::Chars chars(text);
    text.resize(chars.offset(chars.size() - 1));
}

}  // namespace

bool DemoEdition::namesDemo(std::string_view version) {
    const vt::Utf8Text utf8(version);
    const vt::Chars chars(utf8.view());
    for (const auto& word : wordsOf(chars)) {
        if (isEditionWord(word.text) && !(word.before && vt::isNumber(*word.before))) {
            return true;
        }
    }
    return false;
}

bool DemoEdition::namesDemoInFileName(std::string_view fileName) {
    const vt::Utf8Text utf8(fileName);
    const vt::Chars chars(utf8.view());
    for (const auto& word : wordsOf(chars)) {
        if (isEditionWord(word.text)) {
            return true;
        }
    }
    return false;
}

bool DemoEdition::isDemo(std::string_view latestVersion,
                         std::optional<std::string_view> downloadFileName, bool onHomebrewChannel) {
    if (namesDemo(latestVersion)) {
        return true;
    }
    return onHomebrewChannel && downloadFileName && namesDemoInFileName(*downloadFileName);
}

std::string DemoEdition::withoutEdition(std::string_view version) {
    const vt::Utf8Text utf8(version);
    const vt::Chars chars(utf8.view());
    std::string output;
    std::optional<std::size_t> wordStart;

    const auto settle = [&](std::size_t end) {
        if (!wordStart) {
            return;
        }
        const auto word = chars.slice(*wordStart, end);
        wordStart.reset();
        if (!isEditionWord(word)) {
            output += word;
            return;
        }
        if (!output.empty()) {
            const vt::Chars written(output);
            const auto last = written[written.size() - 1];
            if (vt::isNumber(last)) {
                output += word;  // "3.0b2demo": the word belongs to the number
                return;
            }
            if (vt::isChar(last, '-') || vt::isChar(last, '_') || vt::isChar(last, '.') ||
                vt::isChar(last, ' ')) {
                dropLastCharacter(output);
            }
        }
    };

    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (vt::isLetter(chars[i])) {
            if (!wordStart) {
                wordStart = i;
            }
            continue;
        }
        settle(i);
        output += chars[i];
    }
    settle(chars.size());
    return std::string(vt::trimWhitespace(output));
}

}  // namespace quellmark
