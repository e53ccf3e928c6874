#include "QuellmarkCore/process/CommandResult.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

#include <cstdint>

namespace quellmark {

namespace {

std::string lastCharacters(std::string text, std::int64_t count) {
    if (count <= 0) {
        return {};
    }
    // A character takes at least one byte, so a text within the limit in bytes is within it in
    // characters too; only longer texts need the grapheme walk.
    if (text.size() <= static_cast<std::uint64_t>(count)) {
        return text;
    }
    const std::vector<std::string> characters = unicode::characters(text);
    if (characters.size() <= static_cast<std::uint64_t>(count)) {
        return text;
    }
    std::string kept;
    for (auto it = characters.end() - count; it != characters.end(); ++it) {
        kept += *it;
    }
    return kept;
}

}  // namespace

CommandResult::CommandResult(std::int32_t status, std::string stdoutText, std::string stderrText,
                             std::int64_t limit)
    : status(status),
      stdout(lastCharacters(std::move(stdoutText), limit)),
      stderr(lastCharacters(std::move(stderrText), limit)) {}

}  // namespace quellmark
