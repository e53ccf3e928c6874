#pragma once
// The symbols the look's pages name, mapped to the desktop's icon theme (the standard freedesktop
// icon names every theme carries), with a stand-in the toolkit always has for the few
// that carry meaning. Symbols are drawn as shapes in an ink, whatever colours the icon has.
// Thread contract: constants and a pure function; any thread.

#include <optional>
#include <string_view>

namespace quellmark {

/// Icons every toolkit style carries; the application maps them to its own.
enum class StandardSymbol { warning, forward, openLink };

struct SymbolSource {
    std::string_view themeName;
    std::optional<StandardSymbol> standard;
    bool operator==(const SymbolSource&) const = default;
};

namespace look_symbol {

/// The theme icon (and stand-in) of a symbol name; none for a name the pages do not use.
std::optional<SymbolSource> source(std::string_view symbol);

}  // namespace look_symbol

}  // namespace quellmark
