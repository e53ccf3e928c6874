#include "Quellmark/look/LookPalette.hpp"

namespace quellmark {

QColor toQColor(const LookColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

QPalette lookPalette(const LookTokens& tokens) {
    const auto opaque = [&](LookRole role, LookRole ground) {
        return toQColor(tokens[role].over(tokens[ground]));
    };
    const QColor ground = toQColor(tokens[LookRole::ground]);
    const QColor raised = toQColor(tokens[LookRole::raised]);
    const QColor ink = toQColor(tokens[LookRole::ink]);
    const QColor ink3 = toQColor(tokens[LookRole::ink3]);
    const QColor link = toQColor(tokens[LookRole::link]);

    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, ground);
        // Lists and text show the ground, as the window does; raised surfaces are buttons and tips.
        palette.setColor(group, QPalette::Base, ground);
        palette.setColor(group, QPalette::AlternateBase, toQColor(tokens[LookRole::hover]));
        palette.setColor(group, QPalette::Button, raised);
        palette.setColor(group, QPalette::ToolTipBase, raised);
        palette.setColor(group, QPalette::ToolTipText, ink);
        palette.setColor(group, QPalette::Link, link);
        palette.setColor(group, QPalette::LinkVisited, link);
        palette.setColor(group, QPalette::PlaceholderText, ink3);
        // Selections are drawn opaque: a translucent highlight would pick up whatever lies below.
        palette.setColor(group, QPalette::Highlight,
                         opaque(LookRole::selection, LookRole::sidebar));
        palette.setColor(group, QPalette::HighlightedText, ink);
        palette.setColor(group, QPalette::BrightText, toQColor(tokens[LookRole::bandInk]));
        palette.setColor(group, QPalette::Light, raised);
        palette.setColor(group, QPalette::Midlight, toQColor(tokens[LookRole::hover]));
        palette.setColor(group, QPalette::Mid, opaque(LookRole::hairlineStrong, LookRole::ground));
        palette.setColor(group, QPalette::Dark, opaque(LookRole::hairlineStrong, LookRole::ground));
        palette.setColor(group, QPalette::Shadow, toQColor(tokens[LookRole::sidebar]));
        const QColor text = group == QPalette::Disabled ? ink3 : ink;
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    return palette;
}

}  // namespace quellmark
