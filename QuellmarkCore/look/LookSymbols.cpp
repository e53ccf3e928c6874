#include "QuellmarkCore/look/LookSymbols.hpp"

#include <array>
#include <utility>

namespace quellmark::look_symbol {

std::optional<SymbolSource> source(std::string_view symbol) {
    using S = StandardSymbol;
    static constexpr std::array<std::pair<std::string_view, SymbolSource>, 36> table{{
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
        // The menu-bar item and its panel.
        {"arrow.up", {"go-up", std::nullopt}},
        {"xmark", {"window-close", std::nullopt}},
        {"checkmark.circle.fill", {"emblem-ok", std::nullopt}},
        {"hand.raised.fill", {"dialog-information", std::nullopt}},
        // The sidebar's pages.
        {"arrow.down.circle", {"go-down", std::nullopt}},
        {"arrow.up.circle", {"go-up", std::nullopt}},
        {"cpu", {"computer", std::nullopt}},
        {"square.grid.2x2", {"applications-other", std::nullopt}},
        {"clock.arrow.circlepath", {"document-open-recent", std::nullopt}},
        {"slash.circle", {"process-stop", std::nullopt}},
        {"questionmark.circle", {"dialog-question", std::nullopt}},
        {"shippingbox", {"package-x-generic", std::nullopt}},
        {"gamecontroller", {"input-gaming", std::nullopt}},
        {"shippingbox.circle", {"package-x-generic", std::nullopt}},
        {"doc.badge.clock", {"document-open-recent", std::nullopt}},
        {"display", {"video-display", std::nullopt}},
        {"gearshape", {"preferences-system", std::nullopt}},
        {"paperplane", {"mail-send", std::nullopt}},
        {"apple.logo", {"computer", std::nullopt}},
        {"lock.shield", {"security-high", std::nullopt}},
        {"flame", {"emblem-favorite", std::nullopt}},
        {"globe", {"applications-internet", std::nullopt}},
        {"eye.slash", {"view-hidden", std::nullopt}},
        {"circle.fill", {"media-record", std::nullopt}},
    }};
    for (const auto& [name, found] : table) {
        if (name == symbol) {
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark::look_symbol
