#include "QuellmarkCore/look/LookSymbols.hpp"

#include <array>
#include <utility>

namespace quellmark::look_symbol {

std::optional<SymbolSource> source(std::string_view symbol) {
    using S = StandardSymbol;
    static constexpr std::array<std::pair<std::string_view, SymbolSource>, 16> table{{
        {"exclamationmark.triangle.fill", {"dialog-warning", S::warning}},
        {"exclamationmark.bubble", {"dialog-warning", S::warning}},
        {"arrow.right", {"go-next", S::forward}},
        {"chevron.right", {"go-next", S::forward}},
        {"arrow.up.forward.square", {"document-open", S::openLink}},
        {"largecircle.fill.circle", {"emblem-default", std::nullopt}},
        {"puzzlepiece.extension", {"application-x-addon", std::nullopt}},
        {"waveform", {"audio-x-generic", std::nullopt}},
        {"iphone", {"phone", std::nullopt}},
        {"ipad", {"pda", std::nullopt}},
        {"wifi", {"network-wireless", std::nullopt}},
        {"cable.connector", {"network-wired", std::nullopt}},
        {"arrow.up", {"go-up", std::nullopt}},
        {"xmark", {"window-close", std::nullopt}},
        {"checkmark.circle.fill", {"emblem-ok", std::nullopt}},
        {"hand.raised.fill", {"dialog-information", std::nullopt}},
    }};
    for (const auto& [name, found] : table) {
        if (name == symbol) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark::look_symbol
