#include "QuellmarkCore/look/LookColor.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quellmark {

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return std::nullopt;
}

double linearChannel(double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

LookColor LookColor::fromHex(std::uint32_t hex, double alpha) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

std::optional<LookColor> LookColor::fromHexString(std::string_view text) {
    if (!text.empty() && text.front() == '#') {
        text.remove_prefix(1);
    }
    if (text.size() != 6 && text.size() != 8) {
        return std::nullopt;
    }
    double parts[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto high = hexDigit(text[i]);
        const auto low = hexDigit(text[i + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        parts[i / 2] = (*high * 16 + *low) / 255.0;
    }
    return LookColor{parts[0], parts[1], parts[2], parts[3]};
}

int LookColor::byte(double component) {
    if (std::isnan(component)) {
        return 0;
    }
    return static_cast<int>(std::round(std::clamp(component, 0.0, 1.0) * 255.0));
}

std::uint32_t LookColor::hex() const {
    return static_cast<std::uint32_t>(byte(red)) << 16 | static_cast<std::uint32_t>(byte(green)) << 8 |
           static_cast<std::uint32_t>(byte(blue));
}

std::string LookColor::hexString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    const auto put = [&](int value) {
        text.push_back(digits[value >> 4]);
        text.push_back(digits[value & 0xF]);
    };
    put(byte(red));
    put(byte(green));
    put(byte(blue));
    if (const int a = byte(alpha); a < 255) {
        put(a);
    }
    return text;
}

LookColor LookColor::withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }

LookColor LookColor::mixed(const LookColor& other, double t) const {
    return {red + (other.red - red) * t, green + (other.green - green) * t,
            blue + (other.blue - blue) * t, alpha + (other.alpha - alpha) * t};
}

LookColor LookColor::over(const LookColor& base) const {
    const double a = alpha;
    return {base.red * (1 - a) + red * a, base.green * (1 - a) + green * a,
            base.blue * (1 - a) + blue * a, 1};
}

double LookColor::relativeLuminance() const {
    return 0.2126 * linearChannel(red) + 0.7152 * linearChannel(green) +
           0.0722 * linearChannel(blue);
}

LookColor LookColor::snapped() const {
    return {byte(red) / 255.0, byte(green) / 255.0, byte(blue) / 255.0, alpha};
}

std::size_t LookColorHash::operator()(const LookColor& color) const noexcept {
    std::size_t seed = 0;
    for (const double component : {color.red, color.green, color.blue, color.alpha}) {
        // -0 and +0 are equal, so they must hash alike.
        const double value = component == 0 ? 0.0 : component;
        seed ^= std::hash<double>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

}  // namespace quellmark
