#pragma once
// Homebrew's name for a macOS major version ("sonoma" for 14), shared by the bottle tags of
// formulae and the platform of casks.
// Thread contract: a pure function; any thread.

#include <optional>
#include <string>

namespace quellmark {

/// None for a major version Homebrew has no name for (16 to 25 among them).
std::optional<std::string> homebrewMacOSName(int macOSMajorVersion);

}  // namespace quellmark
