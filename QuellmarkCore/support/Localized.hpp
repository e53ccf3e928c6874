#pragma once
// The one lookup of user-facing texts. The English text is both the key and the wording; a
// translation can be added here later without touching callers. Logic never compares its result.

#include <string>
#include <string_view>

namespace quellmark {

/// The shown text for an English source text.
inline std::string tr(std::string_view english) { return std::string(english); }

}  // namespace quellmark
