#pragma once
// An App Store update that needs the administrator password, handed to the user's terminal as a
// one-shot shell script: `command` is the only gate (a known store tool, "update" and a
// digits-only store id, every word single-quoted), `open` writes the script into a fresh 0700
// folder and starts the terminal with it as an argument list (never through a shell string).
// Thread contract: `command` and `scriptText` are pure; `open` may be called from any thread and
// returns once the terminal was started (or could not be).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuellmarkCore/models/AppStoreUpdateRoute.hpp"

namespace quellmark {

struct TerminalHandoff {
    /// A terminal program that runs the file given after "-e".
    struct Terminal {
        std::filesystem::path url;
        std::string name;
        friend bool operator==(const Terminal&, const Terminal&) = default;
    };

    /// The desktop's chosen terminal ("x-terminal-emulator" on the search path); none when there
    /// is no such program.
    static std::optional<Terminal> standard();

    /// Writes `text` as `name` into a new folder "Quellmark-<uuid>" (0700) inside `temporary`,
    /// the file 0700, and starts `terminal.url -e <file>`. True when the terminal started; on any
    /// failure the folder is removed and the answer is false.
    static bool open(std::string_view text, std::string_view name, const Terminal& terminal,
                     const std::filesystem::path& temporary = std::filesystem::temp_directory_path());
};

struct TerminalUpdateLauncher {
    static constexpr std::string_view scriptName = "App Store update.command";

    /// The command line for a terminal route that passes every check; none otherwise.
    static std::optional<std::string> command(const AppStoreUpdateRoute::Route& route);
    /// The whole script for a command line: the self-removing header, the line, a line feed.
    static std::string scriptText(std::string_view commandLine);
    /// False without a command or without a terminal (nothing is written then).
    static bool open(const AppStoreUpdateRoute::Route& route,
                     const std::optional<TerminalHandoff::Terminal>& terminal,
                     const std::filesystem::path& temporary = std::filesystem::temp_directory_path());
};

}  // namespace quellmark
