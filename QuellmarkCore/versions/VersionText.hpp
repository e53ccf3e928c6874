#pragma once
// Character-level helpers shared by the version rules (private to models/).
//
// Positions and lengths in the version rules are counted in characters (grapheme clusters), and a
// character is classed by its first code point. Almost every version text is ASCII, where a
// character is one byte; such text is walked byte by byte and never reaches ICU. Only texts with
// other characters are cut into grapheme clusters.
//
// Thread contract: stateless functions and small values; any thread.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::versiontext {

/// Valid UTF-8 for the rules to walk: the input itself when it is valid, otherwise a copy in which
/// invalid sequences became U+FFFD. Not copyable: `view()` may point into the object.
class Utf8Text {
  public:
    explicit Utf8Text(std::string_view raw);
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    std::string_view view() const { return view_; }
    bool ascii() const { return ascii_; }

  private:
    std::string owned_;
    std::string_view view_;
    bool ascii_;
};

bool isAscii(std::string_view text) noexcept;

/// A text cut into characters. The text must be valid UTF-8 and outlive the view.
class Chars {
  public:
    explicit Chars(std::string_view validUtf8);
    /// For a caller that already knows whether the text is ASCII (slices of ASCII text are).
    Chars(std::string_view validUtf8, bool knownAscii);

    std::size_t size() const { return ascii_ ? text_.size() : bounds_.size() - 1; }
    bool empty() const { return text_.empty(); }
    std::string_view operator[](std::size_t i) const {
        return ascii_ ? text_.substr(i, 1) : text_.substr(bounds_[i], bounds_[i + 1] - bounds_[i]);
    }
    /// Byte offset where character i starts; `offset(size())` is the length in bytes.
    std::size_t offset(std::size_t i) const { return ascii_ ? i : bounds_[i]; }
    /// Characters [from, to).
    std::string_view slice(std::size_t from, std::size_t to) const {
        return text_.substr(offset(from), offset(to) - offset(from));
    }
    std::string_view text() const { return text_; }
    bool ascii() const { return ascii_; }

    /// Index of the first character that is exactly `c`, from `from` on.
    std::optional<std::size_t> find(char c, std::size_t from = 0) const;
    std::optional<std::size_t> findLast(char c) const;

  private:
    std::string_view text_;
    bool ascii_;
    std::vector<std::uint32_t> bounds_;  // start of every character, then the end; non-ASCII only
};

/// Number of characters of valid UTF-8 text.
std::size_t characterCount(std::string_view validUtf8);

// --- Classes of one character (a grapheme cluster given as its UTF-8 bytes) ---

inline bool isChar(std::string_view ch, char c) noexcept {
    return ch.size() == 1 && ch[0] == c;
}
inline bool isAsciiDigit(std::string_view ch) noexcept {
    return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9';
}
/// Unicode classes the character as a number (digits of any script, fractions, superscripts…).
bool isNumber(std::string_view ch);
/// Unicode classes the character as a letter.
bool isLetter(std::string_view ch);

/// Every character of the text is a number character (true for the empty text).
bool allNumbers(std::string_view validUtf8);
/// Non-empty and made only of "0" to "9".
bool isAsciiDigits(std::string_view text) noexcept;

// --- Trimming (by code point, as the platform trims) ---

/// Removes tabs and Unicode space separators at both ends.
std::string_view trimWhitespace(std::string_view validUtf8);
/// Removes those and line breaks at both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view validUtf8);

// --- Case ---

/// The lower-case form (ASCII without ICU).
std::string lowered(std::string_view validUtf8);
/// The lower-case form of the text is one of `words` (which are lower-case ASCII).
bool lowerIsOneOf(std::string_view validUtf8, std::span<const std::string_view> words);
bool lowerIs(std::string_view validUtf8, std::string_view word);

// --- Pieces ---

/// Splits at every `separator` character, keeping empty pieces. Pieces are slices of the text.
std::vector<std::string_view> split(std::string_view validUtf8, char separator);
/// Splits at every `separator` character, dropping empty pieces.
std::vector<std::string_view> splitDroppingEmpty(std::string_view validUtf8, char separator);

/// The text without its leading "0" characters.
std::string_view withoutLeadingZeros(std::string_view text) noexcept;

/// Reads a run of ASCII digits as a signed 64-bit integer; none for anything else or overflow.
std::optional<std::int64_t> readInt64(std::string_view text) noexcept;

/// Replaces "{0}", "{1}", … in a (translated) sentence by the arguments, in one pass so that an
/// argument that itself holds "{1}" is left alone.
std::string fillIn(std::string_view sentence, std::initializer_list<std::string_view> arguments);

}  // namespace quellmark::versiontext
