#pragma once
// One text as a single POSIX shell word, for the few scripts the program writes for a shell.
//
// Thread contract: a pure function; any thread.

#include <string>
#include <string_view>

namespace quellmark {

/// `text` as one POSIX shell word: single-quoted, each inner quote written '\''.
std::string shellWord(std::string_view text);

}  // namespace quellmark
