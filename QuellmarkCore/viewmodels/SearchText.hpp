#pragma once
// The search field's text as the lists read it. Lists differ in what they trim: the All Apps
// list trims spaces and tabs only, the others also line breaks; each caller names its mode.
//
// Thread contract: pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace quellmark {

class SearchText {
  public:
    SearchText() = delete;

    enum class Trim : std::uint8_t {
        spacesAndTabs,
        whiteSpaceAndLineBreaks,
    };

    /// The text without the characters of `trim` at both ends.
    static std::string trimmed(std::string_view text, Trim trim);
    /// The trimmed text in lower case: what a lower-cased name must contain to match.
    static std::string query(std::string_view text, Trim trim);
};

}  // namespace quellmark
