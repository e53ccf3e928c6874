#include "QuellmarkCore/look/Typography.hpp"

#include <cstddef>
#include <functional>

namespace quellmark {

Typo Typo::style(TextStyle style, std::optional<FontWeight> weight,
                 std::optional<FontDesign> design) {
    Typo typo(Kind::style);
    typo.styleParts_ = Parts{style, weight, design};
    return typo;
}

Typo::Parts Typo::parts(AppLook look) const {
    switch (kind_) {
        case Kind::style:
            return styleParts_;
        case Kind::display:
            return {TextStyle::title2,
                    look == AppLook::quellmark ? FontWeight::bold : FontWeight::semibold,
                    std::nullopt};
        case Kind::title:
            return {TextStyle::title3, FontWeight::semibold, std::nullopt};
        case Kind::row:
            return {TextStyle::body, FontWeight::medium, std::nullopt};
        case Kind::body:
            return {TextStyle::body, std::nullopt, std::nullopt};
        case Kind::caption:
            return {TextStyle::subheadline, std::nullopt, std::nullopt};
        case Kind::mono:
            return {TextStyle::subheadline, std::nullopt, FontDesign::monospaced};
    }
    return {};
}

std::size_t TypoHash::operator()(const Typo& typo) const noexcept {
    // The look only changes the weight of `display`, so either look hashes alike.
    const Typo::Parts parts = typo.parts(AppLook::classic);
    std::size_t hash = static_cast<std::size_t>(typo.kind());
    const auto mix = [&hash](std::size_t value) { hash = hash * 1000003U ^ value; };
    mix(static_cast<std::size_t>(parts.style));
    mix(parts.weight ? static_cast<std::size_t>(*parts.weight) + 1 : 0);
    mix(parts.design ? static_cast<std::size_t>(*parts.design) + 1 : 0);
    return hash;
}

namespace typography {

RampEntry ramp(TextStyle style) {
    // Indexed by TextStyle.
    static constexpr std::array<RampEntry, 11> table{{
        {26, FontWeight::regular},  // largeTitle
        {22, FontWeight::regular},  // title
        {17, FontWeight::regular},  // title2
        {15, FontWeight::regular},  // title3
        {13, FontWeight::bold},     // headline
        {11, FontWeight::regular},  // subheadline
        {13, FontWeight::regular},  // body
        {12, FontWeight::regular},  // callout
        {10, FontWeight::regular},  // footnote
        {10, FontWeight::regular},  // caption
        {10, FontWeight::regular},  // caption2
    }};
    return table[static_cast<std::size_t>(style)];
}

FontSpec font(const Typo& typo, double scale, AppLook look) {
    const Typo::Parts parts = typo.parts(look);
    const RampEntry entry = ramp(parts.style);
    return FontSpec{entry.pointSize * scale, parts.weight.value_or(entry.weight),
                    parts.design.value_or(FontDesign::standard)};
}

}  // namespace typography

}  // namespace quellmark
