#include "QuellmarkCore/viewmodels/PickBoxes.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

pick_box::Check pick_box::shown(UpdatePicks::SectionState state) {
    switch (state) {
        case UpdatePicks::SectionState::some:
            return Check::mixed;
        case UpdatePicks::SectionState::all:
            return Check::on;
        case UpdatePicks::SectionState::unavailable:
        case UpdatePicks::SectionState::none:
            break;
    }
    return Check::off;
}

bool pick_box::enabled(UpdatePicks::SectionState state) {
    return state != UpdatePicks::SectionState::unavailable;
}

std::string pick_box::rowSpokenLabel(std::string_view appName) {
    // One sentence with the name in it, so a translation may move the name.
    std::string text = tr("Include %@ in Update Selected");
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, appName);
    }
    return text;
}

std::string pick_box::sectionHelp() { return tr("Tick or clear every update in this section"); }

std::string pick_box::sectionSpokenLabel() { return tr("Tick every update in this section"); }

}  // namespace quellmark
