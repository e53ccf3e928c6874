#include "QuellmarkCore/platform/ToolAnswers.hpp"

#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/process/PosixError.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/Log.hpp"

#include <cctype>
#include <filesystem>

namespace quellmark::tool_answers {

Ran runTool(const MacTools& tools, MacTool tool, std::vector<std::string> arguments,
            const WatchedToolRun& how, std::stop_token stop) {
    try {
        auto outcome = tools.runWatched(tool, std::move(arguments), how, std::move(stop));
        if (auto* result = std::get_if<CommandResult>(&outcome)) {
            return Ran{std::move(*result), std::nullopt};
        }
        return Ran{std::nullopt, UnknownReason::toolNotAvailable};
    } catch (const InstallInterruption& interruption) {
        if (interruption.kind() == InstallInterruptionKind::stopped) {
            throw CancelledError();
        }
        Log::engine().error("{} did not answer within its time limit", toolName(tool));
        return Ran{std::nullopt, UnknownReason::timedOut};
    } catch (const CommandExecutionError&) {
        Log::engine().error("{} stopped answering", toolName(tool));
        return Ran{std::nullopt, UnknownReason::timedOut};
    } catch (const PosixError& error) {
        Log::engine().error("{} could not be run: {}", toolName(tool),
                            PosixError::reason(error.code()));
        return Ran{std::nullopt, UnknownReason::couldNotRun};
    }
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!isBlank(line)) {
            result.push_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return result;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::string toolPath(const std::filesystem::path& path) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path.is_absolute() ? path.string() : "./" + path.string();
    }
    return absolute.string();
}

}  // namespace quellmark::tool_answers
