#include "QuellmarkCore/outside/TerminalUpdateLauncher.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "QuellmarkCore/process/BackgroundReaper.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"

extern char** environ;

namespace quellmark {

namespace {

bool digitsOnly(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/// The script file, created new (never through a link left in its place) with mode 0700.
bool writeScript(const std::filesystem::path& file, std::string_view text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) return false;
    // The umask may have taken bits away; the terminal needs the owner's execute bit.
    bool ok = ::fchmod(fd, 0700) == 0 && writeAll(fd, text);
    ok = (::close(fd) == 0) && ok;
    return ok;
}

/// Starts the terminal without waiting for it; the shared reaper collects it when it ends and
/// then removes the script's folder (the script removes both itself when its shell starts it;
/// a terminal closed before that leaves them).
bool startTerminal(const std::filesystem::path& program, const std::filesystem::path& script) {
    std::string programText = program.string();
    std::string flag = "-e";
    std::string scriptText = script.string();
    std::vector<char*> argv = {programText.data(), flag.data(), scriptText.data(), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, programText.c_str(), nullptr, nullptr, argv.data(),
                                     environ);
    if (failed != 0) {
        Log::category("outside").error("the terminal {} could not be started: {}", programText,
                                       std::error_code(failed, std::generic_category()).message());
        return false;
    }
    BackgroundReaper::shared().adopt(pid, [folder = script.parent_path()] {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (error) {
            Log::category("outside").error(
                "the terminal script's folder {} could not be removed: {}", folder.string(),
                error.message());
        }
    });
    return true;
}

}  // namespace

std::optional<TerminalHandoff::Terminal> TerminalHandoff::standard() {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        if (!folder.empty()) {
            const std::filesystem::path candidate =
                std::filesystem::path(folder) / "x-terminal-emulator";
            if (::access(candidate.c_str(), X_OK) == 0) {
                return Terminal{candidate, "x-terminal-emulator"};
            }
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

bool TerminalHandoff::open(std::string_view text, std::string_view name, const Terminal& terminal,
                           const std::filesystem::path& temporary) {
    // mkdtemp makes the folder 0700 and never reuses an existing one.
    std::string folderTemplate = (temporary / "Quellmark-XXXXXX").string();
    if (::mkdtemp(folderTemplate.data()) == nullptr) {
        Log::category("outside").error("no folder for the terminal script in {}",
                                       temporary.string());
        return false;
    }
    const std::filesystem::path folder = folderTemplate;
    const std::filesystem::path file = folder / std::string(name);
    if (writeScript(file, text) && startTerminal(terminal.url, file)) return true;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return false;
}

std::optional<std::string> TerminalUpdateLauncher::command(const AppStoreUpdateRoute::Route& route) {
    const auto* terminal = std::get_if<AppStoreUpdateRoute::Terminal>(&route);
    if (terminal == nullptr) return std::nullopt;
    const auto& known = AppStoreUpdateRoute::knownExecutables;
    if (std::find(known.begin(), known.end(), terminal->executable) == known.end()) {
        return std::nullopt;
    }
    const auto& arguments = terminal->arguments;
    if (arguments.size() != 2 || arguments[0] != "update" || !digitsOnly(arguments[1])) {
        return std::nullopt;
    }
    return shellWord("sudo") + ' ' + shellWord(terminal->executable.string()) + ' ' +
           shellWord(arguments[0]) + ' ' + shellWord(arguments[1]);
}

std::string TerminalUpdateLauncher::scriptText(std::string_view commandLine) {
    std::string text =
        "#!/bin/sh\n"
        "# Written by Quellmark for one command that needs your administrator password.\n"
        "rm -f -- \"$0\"\n"
        "rmdir -- \"$(dirname -- \"$0\")\" 2>/dev/null\n"
        "set -x\n";
    text += commandLine;
    text += '\n';
    return text;
}

bool TerminalUpdateLauncher::open(const AppStoreUpdateRoute::Route& route,
                                  const std::optional<TerminalHandoff::Terminal>& terminal,
                                  const std::filesystem::path& temporary) {
    const auto line = command(route);
    if (!line || !terminal) return false;
    return TerminalHandoff::open(scriptText(*line), scriptName, *terminal, temporary);
}

}  // namespace quellmark
