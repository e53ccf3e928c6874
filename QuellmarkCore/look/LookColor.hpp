#pragma once
// The one colour value of the look model: plain sRGB with four floating-point components, its
// stored hex text, the two blends the derivation uses and the WCAG 2.0 relative luminance.
// Thread contract: plain value; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

struct LookColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    /// A 24-bit 0xRRGGBB number (the top eight bits ignored) and an alpha.
    static LookColor fromHex(std::uint32_t hex, double alpha = 1);
    /// Six or eight hex digits, optionally after one '#'; nothing is trimmed.
    static std::optional<LookColor> fromHexString(std::string_view text);

    /// A component as a whole byte: clamped to 0...1, times 255, rounded half away from zero;
    /// a component that is not a number gives 0.
    static int byte(double component);

    std::uint32_t hex() const;
    /// Upper-case RRGGBB, with AA appended only when the alpha byte is below 255.
    std::string hexString() const;
    LookColor withAlpha(double newAlpha) const;
    /// Linear interpolation of all four components; t is used unclamped.
    LookColor mixed(const LookColor& other, double t) const;
    /// This colour composited over a base; the result is opaque.
    LookColor over(const LookColor& base) const;
    double relativeLuminance() const;
    /// Red, green and blue snapped to whole bytes; alpha unchanged.
    LookColor snapped() const;

    bool operator==(const LookColor&) const = default;
};

struct LookColorHash {
    std::size_t operator()(const LookColor& color) const noexcept;
};

}  // namespace quellmark
