#include "QuellmarkCore/look/Palette.hpp"

namespace quellmark {

Ink Palette::color(Member member, AppLook look) {
    const bool worn = look == AppLook::quellmark;
    switch (member) {
        case Member::warning:
            return worn ? Ink{LookRole::attention} : Ink{SystemColor::orange};
        case Member::success:
            return worn ? Ink{LookRole::success} : Ink{SystemColor::green};
        case Member::danger:
            return worn ? Ink{LookRole::danger} : Ink{SystemColor::red};
        case Member::textTertiary:
            return worn ? Ink{LookRole::ink3} : Ink{InkLevel::tertiary};
        case Member::warningSurface:
            return worn ? Ink{LookRole::attention, 0.12} : Ink{SystemColor::orange, 0.12};
        case Member::rowStripe:
            return worn ? Ink{LookRole::ink, 0.04} : Ink{InkLevel::primary, 0.04};
    }
    return Ink{};
}

Ink Palette::source(UpdateChannel channel, AppLook look, const CustomLook::Style& style) {
    if (look == AppLook::quellmark && style.sourceDots == SourceDots::oneColor &&
        channel != UpdateChannel::vesk) {
        return Ink{LookRole::link};
    }
    switch (channel) {
        case UpdateChannel::appStore:
        case UpdateChannel::managedElsewhere:
        case UpdateChannel::docker:
            return Ink{SystemColor::blue};
        case UpdateChannel::manual:
            return Ink{SystemColor::indigo};
        case UpdateChannel::sparkle:
        case UpdateChannel::selfUpdater:
            return Ink{SystemColor::green};
        case UpdateChannel::curated:
            return Ink{SystemColor::purple};
        case UpdateChannel::electron:
            return Ink{SystemColor::teal};
        case UpdateChannel::homebrew:
            return Ink{SystemColor::yellow};
        case UpdateChannel::github:
            return Ink{SystemColor::gray};
        case UpdateChannel::microsoftAutoUpdate:
            return Ink{SystemColor::brown};
        case UpdateChannel::vesk:
            return Ink{SystemColor::pink};
        case UpdateChannel::uncovered:
        case UpdateChannel::community:
            return Ink{InkLevel::secondary};
    }
    return Ink{InkLevel::secondary};
}

Ink Palette::rowInk(const Ink& ink, AppLook look, bool onSelection, const Ink& selected) {
    if (!onSelection) {
        return ink;
    }
    if (look == AppLook::quellmark) {
        return selected;
    }
    if (ink == Ink{InkLevel::primary} || ink == Ink{InkLevel::secondary}) {
        return ink;
    }
    return selected;
}

}  // namespace quellmark
