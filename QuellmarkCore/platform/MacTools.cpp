#include "QuellmarkCore/platform/MacTools.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "QuellmarkCore/support/Localized.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace quellmark {

namespace {

struct ToolEntry {
    MacTool tool;
    std::string_view name;
    std::array<std::string_view, 2> paths;  // empty entries are unused
    double timeLimit;
};

// Limits are generous: a deep signature check of a large bundle or a package install can take
// minutes, and the administrator prompt waits for a person.
constexpr std::array<ToolEntry, 11> kTable{{
    {MacTool::codesign, "codesign", {"/usr/bin/codesign", ""}, 600},
    {MacTool::spctl, "spctl", {"/usr/sbin/spctl", ""}, 300},
    {MacTool::pkgutil, "pkgutil", {"/usr/sbin/pkgutil", ""}, 300},
    {MacTool::installer, "installer", {"/usr/sbin/installer", ""}, 1800},
    {MacTool::launchctl, "launchctl", {"/bin/launchctl", ""}, 30},
    {MacTool::lsregister,
     "lsregister",
     {"/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
      "Support/lsregister",
      ""},
     60},
    {MacTool::softwareupdate, "softwareupdate", {"/usr/sbin/softwareupdate", ""}, 300},
    {MacTool::sqlite3, "sqlite3", {"/usr/bin/sqlite3", ""}, 60},
    {MacTool::mas, "mas", {"/opt/homebrew/bin/mas", "/usr/local/bin/mas"}, 1800},
    {MacTool::msupdate,
     "msupdate",
     {"/Library/Application Support/Microsoft/MAU2.0/Microsoft AutoUpdate.app/Contents/MacOS/"
      "msupdate",
      ""},
     1800},
    {MacTool::osascript, "osascript", {"/usr/bin/osascript", ""}, 3600},
}};

constexpr std::array<MacTool, kTable.size()> kAllTools = [] {
    std::array<MacTool, kTable.size()> tools{};
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        tools[i] = kTable[i].tool;
    }
    return tools;
}();

const ToolEntry& entry(MacTool tool) {
    for (const auto& e : kTable) {
        if (e.tool == tool) {
            return e;
        }
    }
    throw std::invalid_argument("unknown macOS tool");
}

bool isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::span<const MacTool> allMacTools() {
    return kAllTools;
}

std::string_view toolName(MacTool tool) {
    return entry(tool).name;
}

std::span<const std::string_view> macPaths(MacTool tool) {
    const auto& paths = entry(tool).paths;
    return std::span<const std::string_view>(paths.data(), paths[1].empty() ? 1 : 2);
}

double defaultTimeLimit(MacTool tool) {
    return entry(tool).timeLimit;
}

std::string overrideVariable(MacTool tool) {
    std::string name = "QUELLMARK_TOOL_";
    for (char c : toolName(tool)) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string ToolNotAvailable::sentence() const {
    return std::string(toolName(tool)) + tr(" is not available on this system.");
}

MacTools::MacTools(Overrides overrides) {
    for (auto& [tool, path] : overrides) {
        if (path.is_absolute()) {
            overrides_.emplace(tool, std::move(path));
        } else {
            Log::engine().error("ignored the path configured for {}: it is not absolute",
                                toolName(tool));
        }
    }
}

MacTools MacTools::live() {
    Overrides overrides;
    for (MacTool tool : allMacTools()) {
        const char* value = std::getenv(overrideVariable(tool).c_str());
        if (value != nullptr && *value != '\0') {
            overrides.emplace(tool, value);
        }
    }
    return MacTools(std::move(overrides));
}

std::optional<std::filesystem::path> MacTools::locate(MacTool tool) const {
    if (auto found = overrides_.find(tool); found != overrides_.end()) {
        if (isExecutableFile(found->second)) {
            return found->second;
        }
        return std::nullopt;
    }
    for (std::string_view macPath : macPaths(tool)) {
        auto path = paths::rooted(std::filesystem::path(macPath));
        if (isExecutableFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

ToolNotAvailable MacTools::absent(MacTool tool) const {
    auto found = overrides_.find(tool);
    ToolNotAvailable notHere{tool, found != overrides_.end()
                                       ? found->second
                                       : paths::rooted(std::filesystem::path(macPaths(tool)[0]))};
    Log::engine().info("{} is not available on this system", toolName(tool));
    return notHere;
}

ToolOutcome MacTools::run(MacTool tool, std::vector<std::string> arguments,
                          const ToolRunOptions& options, std::stop_token stop) const {
    auto path = locate(tool);
    if (!path) {
        return absent(tool);
    }
    double timeout = options.timeoutSeconds.value_or(0);
    if (!std::isfinite(timeout) || timeout <= 0) {
        timeout = defaultTimeLimit(tool);
    }
    const std::int64_t outputLimit =
        options.outputLimit < 0 ? CommandResult::defaultLimit : options.outputLimit;

    CommandRequest request(*path, std::move(arguments), options.environment, outputLimit, timeout);
    try {
        return SystemCommandExecutor::run(request, std::move(stop));
    } catch (const PosixError& error) {
        // Removed between the look and the start: the tool is gone, not broken.
        if (error.code() == ENOENT && error.filePath() == *path) {
            return absent(tool);
        }
        throw;
    }
}

ToolOutcome MacTools::runWatched(MacTool tool, std::vector<std::string> arguments,
                                 const WatchedToolRun& how, std::stop_token stop) const {
    auto path = locate(tool);
    if (!path) {
        return absent(tool);
    }
    const std::int64_t outputLimit =
        how.outputLimit < 0 ? ChildProcessWatch::kOutputLimit : how.outputLimit;
    try {
        const double timeout = how.timeoutSeconds.value_or(0);
        if (how.watch != nullptr || !std::isfinite(timeout) || timeout <= 0) {
            return ChildProcessWatch::run(how.watch, how.child, path->string(),
                                          std::move(arguments), std::move(stop), outputLimit);
        }
        ChildProcessWatch own(std::move(stop), ChildProcessWatch::sized(InstallLimits::flat(timeout), 0),
                              VerificationTurn::Precedence::background,
                              VerificationTurn::shared());
        return own.run(how.child, path->string(), std::move(arguments), {}, outputLimit);
    } catch (const PosixError& error) {
        if (error.code() == ENOENT && error.filePath() == *path) {
            return absent(tool);
        }
        throw;
    }
}

}  // namespace quellmark
