#pragma once
// What a finished run gives back: the exit status (or the number of the signal that ended the
// program) and the newest part of each output stream as UTF-8 text. A non-zero status is data,
// not an error; callers compare `status` with 0 themselves.

#include <cstdint>
#include <string>

namespace quellmark {

struct CommandResult {
    /// The output limit ordinary callers pass.
    static constexpr std::int64_t defaultLimit = 8192;

    std::int32_t status = 0;
    // glibc defines the stdio macros as themselves, so these member names are safe here.
    std::string stdout;
    std::string stderr;

    CommandResult() = default;
    /// Keeps each text whole when it has at most `limit` characters (grapheme clusters), else its
    /// last `limit` characters; a limit of 0 or less keeps nothing.
    CommandResult(std::int32_t status, std::string stdoutText, std::string stderrText,
                  std::int64_t limit);

    friend bool operator==(const CommandResult&, const CommandResult&) = default;
};

}  // namespace quellmark
