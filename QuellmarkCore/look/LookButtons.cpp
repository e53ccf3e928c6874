#include "QuellmarkCore/look/LookButtons.hpp"

namespace quellmark {

namespace look_button {

SystemStyle classicStyle(LookButtonKind kind) {
    switch (kind) {
        case LookButtonKind::prominent:
            return SystemStyle::borderedProminent;
        case LookButtonKind::bordered:
        case LookButtonKind::rowPrimary:
            return SystemStyle::bordered;
        case LookButtonKind::automatic:
            break;
    }
    return SystemStyle::automatic;
}

Fill fill(LookButtonKind kind, bool isDefaultAction) {
    if (kind == LookButtonKind::prominent || kind == LookButtonKind::rowPrimary) {
        return Fill::vesk;
    }
    return isDefaultAction ? Fill::vesk : Fill::hover;
}

Face face(Fill fill, bool destructive) {
    if (fill == Fill::vesk) {
        return {LookRole::vesk, LookRole::veskInk, std::nullopt};
    }
    return {LookRole::hover, destructive ? LookRole::danger : LookRole::ink, LookRole::hairline};
}

double opacity(bool enabled, bool pressed) {
    if (!enabled) {
        return 0.45;
    }
    return pressed ? 0.78 : 1;
}

}  // namespace look_button

namespace look_label {

SectionLabel sectionLabel(AppLook look, const CustomLook::Style& style) {
    if (look != AppLook::quellmark) {
        return {};
    }
    const bool typewriter = style.sectionTitles == SectionTitles::typewriter;
    return {typewriter, typewriter ? 0.8 : 0.5, true, LookRole::ink3};
}

bool monospacedDigits(AppLook look) { return look == AppLook::quellmark; }

bool badgeIncreased(bool increased, AppLook look) { return increased && look != AppLook::quellmark; }

}  // namespace look_label

}  // namespace quellmark
