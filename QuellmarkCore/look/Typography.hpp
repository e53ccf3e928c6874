#pragma once
// The closed set of text styles every view takes its fonts from, and the font each gives under a
// look at a text scale. The desktop has no text-style ramp of its own, so the sizes come from one
// fixed table, in points at the default text size; the application turns them into fonts relative
// to the desktop's own body font.
// Thread contract: plain values and pure functions; any thread.

#include <array>
#include <optional>
#include <string_view>

#include "QuellmarkCore/look/LookChoice.hpp"

namespace quellmark {

enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    subheadline,
    body,
    callout,
    footnote,
    caption,
    caption2,
};

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

enum class FontDesign { standard, serif, rounded, monospaced };

class Typo {
public:
    enum class Kind { style, display, title, row, body, caption, mono };

    /// The parts a text style is made of; absent parts are the text style's own.
    struct Parts {
        TextStyle style = TextStyle::body;
        std::optional<FontWeight> weight;
        std::optional<FontDesign> design;
        bool operator==(const Parts&) const = default;
    };

    static Typo style(TextStyle style, std::optional<FontWeight> weight = std::nullopt,
                      std::optional<FontDesign> design = std::nullopt);
    static Typo display() { return Typo(Kind::display); }
    static Typo title() { return Typo(Kind::title); }
    static Typo row() { return Typo(Kind::row); }
    static Typo body() { return Typo(Kind::body); }
    static Typo caption() { return Typo(Kind::caption); }
    static Typo mono() { return Typo(Kind::mono); }

    Kind kind() const { return kind_; }
    /// Only `display` depends on the look: bold under Quellmark, semibold under classic.
    Parts parts(AppLook look) const;

    /// Equal when the same case and, for `style`, the same three parts.
    bool operator==(const Typo&) const = default;

private:
    explicit Typo(Kind kind) : kind_(kind) {}

    Kind kind_;
    Parts styleParts_;  // `style` only; the default otherwise, so equality stays by case
};

struct TypoHash {
    std::size_t operator()(const Typo& typo) const noexcept;
};

namespace typography {

/// One text style's size and weight at the default text size.
struct RampEntry {
    double pointSize;
    FontWeight weight;
    bool operator==(const RampEntry&) const = default;
};

RampEntry ramp(TextStyle style);

/// The body size the ramp is measured against.
inline constexpr double bodyPointSize = 13;

/// A font as drawing code makes it.
struct FontSpec {
    double pointSize;
    FontWeight weight;
    FontDesign design;
    bool operator==(const FontSpec&) const = default;
};

/// The font of a text style at a text scale under a look: the ramp's size times the scale, the
/// style's weight if it names one (else the ramp's), its design if it names one (else standard).
FontSpec font(const Typo& typo, double scale, AppLook look);

}  // namespace typography

}  // namespace quellmark
