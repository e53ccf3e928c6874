#pragma once
// How the history page is narrowed: every record, or the updates the program installed on its
// own.
//
// Thread contract: a plain value; any thread.

#include <optional>
#include <string_view>

namespace quellmark {

enum class HistoryNarrowing { all, automatic };

constexpr std::string_view rawValue(HistoryNarrowing narrowing) noexcept {
    return narrowing == HistoryNarrowing::automatic ? "automatic" : "all";
}

constexpr std::optional<HistoryNarrowing> historyNarrowingFromRawValue(std::string_view text) noexcept {
    if (text == "all") {
        return HistoryNarrowing::all;
    }
    if (text == "automatic") {
        return HistoryNarrowing::automatic;
    }
    return std::nullopt;
}

}  // namespace quellmark
