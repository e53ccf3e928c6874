#include "QuellmarkCore/viewmodels/SectionFoldText.hpp"

namespace quellmark {

SectionFoldText::Texts SectionFoldText::texts(bool open) {
    if (open) {
        return {"expanded", "Hides these rows", "Hide this section"};
    }
    return {"collapsed", "Shows these rows", "Show this section"};
}

std::string SectionFoldText::countedTitle(std::string_view title, std::size_t count) {
    std::string text(title);
    text += ' ';
    text += std::to_string(count);
    return text;
}

}  // namespace quellmark
