#pragma once
// Which terminal application runs a shell script handed to the user: the user's own terminal when
// it is one that can run a script file given to it, Apple's Terminal otherwise. Pure; any thread.
//
// Whoever starts the chosen terminal passes the script as one argument of an argument list
// (through the command executor), never as a shell string.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmark::TerminalChoice {

inline constexpr std::string_view appleTerminal = "com.apple.Terminal";

/// The content types whose default handlers are asked, in this order.
inline constexpr std::array<std::string_view, 2> contentTypes = {"com.apple.terminal.shell-script",
                                                                 "public.unix-executable"};

/// Terminals that run a script file handed to them: Apple's Terminal, Ghostty, iTerm2, kitty,
/// WezTerm (their own published bundle identifiers).
inline constexpr std::array<std::string_view, 5> runsCommandFiles = {
    "com.apple.Terminal", "com.mitchellh.ghostty", "com.googlecode.iterm2", "net.kovidgoyal.kitty",
    "com.github.wez.wezterm"};

/// `defaultHandlers`: the bundle identifiers of the default applications for `contentTypes`, in
/// that order, each absent when unknown. Never returns an empty text.
std::string bundleID(const std::vector<std::optional<std::string>>& defaultHandlers);

}  // namespace quellmark::TerminalChoice
