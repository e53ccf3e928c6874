#pragma once
// Area-private: running a macOS tool for an answer and cutting its text into lines, shared by the
// tool-backed verifier and assessor.

#include "QuellmarkCore/platform/MacTools.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quellmark::tool_answers {

/// A run that either finished (`result`) or gave no answer (`failure`).
struct Ran {
    std::optional<CommandResult> result;
    std::optional<UnknownReason> failure;
};

/// Runs the tool under a watch; a missing tool, a start failure and an overrun become `failure`
/// (the watch keeps the overrun as its interruption). A stop is passed on as `CancelledError`.
Ran runTool(const MacTools& tools, MacTool tool, std::vector<std::string> arguments,
            const WatchedToolRun& how, std::stop_token stop);

/// Runs the tool and reads its answer from the result with `read`; a run that gave no result
/// answers unknown, with the reason it failed.
template <class Answer, class Read>
Answer askTool(const MacTools& tools, MacTool tool, std::vector<std::string> arguments,
               const WatchedToolRun& how, std::stop_token stop, const Read& read) {
    auto ran = runTool(tools, tool, std::move(arguments), how, std::move(stop));
    if (!ran.result) {
        Answer answer;
        answer.whyUnknown = ran.failure;
        return answer;
    }
    return read(*ran.result);
}

/// The non-blank lines of `text`, split at line feeds, a trailing carriage return dropped.
std::vector<std::string_view> lines(std::string_view text);

/// `text` without spaces and tabs at either end.
std::string_view trimmed(std::string_view text);

bool isBlank(std::string_view text);

/// ASCII lower case.
std::string lowered(std::string_view text);

/// The path as given to the tool: absolute, so it can never be taken for an option and the tool
/// echoes exactly this text.
std::string toolPath(const std::filesystem::path& path);

}  // namespace quellmark::tool_answers
