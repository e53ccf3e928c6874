#pragma once
// Enumerations whose cases have text values (`rawValue(value)`): the case a text names.
// Thread contract: pure functions; any thread.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quellmark {

/// The case of `all` whose `rawValue` is exactly `text` (case-sensitive); none otherwise.
template <class E, std::size_t N>
std::optional<E> caseWithRawValue(const std::array<E, N>& all, std::string_view text) {
    for (const auto value : all) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

/// The same for a choice type with `allCases`, a constructor from one case and a `rawValue()`
/// member.
template <class Choice>
std::optional<Choice> choiceWithRawValue(std::string_view text) {
    for (const auto value : Choice::allCases) {
        if (Choice(value).rawValue() == text) {
            return Choice(value);
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
