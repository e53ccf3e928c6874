#include "QuellmarkCore/networking/GitHubTokenForm.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

GitHubTokenForm::GitHubTokenForm(bool available, bool saved, std::string_view draft, bool checking)
    : status(!available ? Status::unavailable : (saved ? Status::saved : Status::notSaved)),
      canEdit(available && !checking),
      canSave(available && !checking && !unicode::trimWhitespaceAndNewlines(draft).empty()),
      showsClear(available && saved) {}

std::optional<std::string> GitHubTokenForm::pasted(const std::optional<std::string>& clipboard) {
    if (!clipboard)
        return std::nullopt;
    auto trimmed = unicode::trimWhitespaceAndNewlines(*clipboard);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

}  // namespace quellmark
