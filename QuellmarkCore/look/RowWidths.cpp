#include "QuellmarkCore/look/RowWidths.hpp"

#include <algorithm>

namespace quellmark {

std::size_t RowWidths::Measurements::KeyHash::operator()(const Key& key) const noexcept {
    std::size_t seed = std::hash<int>{}(key.part);
    const auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(key.width ? 1 : 0);
    if (key.width) {
        // -0 and 0 are equal keys, so they must hash alike.
        mix(std::hash<double>{}(*key.width == 0 ? 0.0 : *key.width));
    }
    return seed;
}

RowWidths::Measurements::Size RowWidths::Measurements::size(int part, std::optional<double> width,
                                                            const Measure& measure) {
    const Key key{part, width};
    if (const auto found = known_.find(key); found != known_.end()) {
        return found->second;
    }
    const Size measured = measure(part, width);
    if (known_.size() >= limit) {
        known_.clear();
    }
    known_.emplace(key, measured);
    return measured;
}

RowWidths::Parts RowWidths::Measurements::parts(const Measure& measure) {
    const auto width = [&](int part, std::optional<double> offered) {
        return size(part, offered, measure).width;
    };
    return Parts{width(0, std::nullopt), width(0, 0.0), width(1, std::nullopt), width(1, 0.0),
                 width(2, std::nullopt), width(2, 0.0), width(3, std::nullopt), width(3, 0.0)};
}

double RowWidths::spacing(const Parts& parts, double gap, double actionSpacing) {
    const bool trailing = parts.trailing > 0;
    const bool action = parts.action > 0;
    return (trailing || action ? gap : 0) + (trailing && action ? actionSpacing : 0);
}

double RowWidths::ideal(const Parts& parts, double gap, double actionSpacing) {
    return spacing(parts, gap, actionSpacing) + std::max(parts.name, parts.note) + parts.trailing +
           parts.action;
}

double RowWidths::minimum(const Parts& parts, double gap, double actionSpacing) {
    return spacing(parts, gap, actionSpacing) + std::max(parts.nameMinimum, parts.noteMinimum) +
           parts.trailingMinimum + parts.actionMinimum;
}

RowWidths::Widths RowWidths::split(const Parts& parts, double available, double gap,
                                   double actionSpacing, const Fit& trailingFit,
                                   const Fit& actionFit) {
    const double room = available - spacing(parts, gap, actionSpacing);
    double leading = std::max(
        std::max(0.0, std::min(parts.name, room - parts.trailingMinimum - parts.actionMinimum)),
        std::max(parts.nameMinimum, parts.noteMinimum));
    double trailing = std::min(
        parts.trailing, std::max(parts.trailingMinimum, room - leading - parts.actionMinimum));
    trailing = std::min(trailing, trailingFit(trailing));
    leading = std::max(leading, std::min(parts.note, room - trailing - parts.actionMinimum));
    double action =
        std::min(parts.action, std::max(parts.actionMinimum, room - trailing - leading));
    action = std::min(action, actionFit(action));
    return Widths{leading, trailing, action};
}

double RowWidths::height(double name, double line, double lineRoom, double trailing, double action,
                         double lineSpacing) {
    const double lineHeight = lineRoom > 0 ? lineRoom : line;
    const double leading = name + (lineHeight > 0 ? lineSpacing + lineHeight : 0);
    return std::max({leading, trailing, action});
}

double RowWidths::drawnLeadingHeight(double name, double line, double lineSpacing) {
    return name + (line > 0 ? line + lineSpacing : 0);
}

}  // namespace quellmark
