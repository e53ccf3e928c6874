#include "QuellmarkCore/look/RowTags.hpp"

#include "QuellmarkCore/support/Localized.hpp"

namespace quellmark {

std::vector<version_transition::Form> version_transition::forms(bool shedsDetail) {
    if (!shedsDetail) {
        return {Form{true, true}};
    }
    return {Form{true, true}, Form{false, true}, Form{false, false}};
}

version_transition::Line version_transition::line(std::string_view from, std::string_view to,
                                                  const std::optional<std::string>& trailing,
                                                  Form form) {
    Line line;
    if (form.showFrom) {
        line.from = from.empty() ? tr("Unknown") : std::string(from);
    }
    line.to = std::string(to);
    if (form.showTrailing && trailing) {
        line.trailing = *trailing;
    }
    return line;
}

Ink row_tag::secondaryInk(AppLook look) {
    return look == AppLook::quellmark ? Ink{LookRole::ink2} : Ink{InkLevel::secondary};
}

std::optional<Ink> row_tag::linkInk(AppLook look) {
    if (look == AppLook::quellmark) {
        return Ink{LookRole::link};
    }
    return std::nullopt;
}

}  // namespace quellmark
