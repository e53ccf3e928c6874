#include "QuellmarkCore/install/LaunchdSystemDomain.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <variant>

namespace quellmark {

namespace {
constexpr std::size_t kLongestLabel = 255;
}

bool LaunchdSystemDomain::isLabel(std::string_view text) {
    // Every allowed character is one ASCII byte, so counting bytes counts characters here; a text
    // that fails the byte test is refused whatever its length.
    if (text.empty() || text.size() > kLongestLabel) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
    });
}

bool LaunchdSystemDomain::hasBlessedJob(std::string_view label) {
    if (!isLabel(label)) {
        return false;
    }
    std::string name(label);
    name += ".plist";
    std::error_code error;
    return std::filesystem::exists(
        paths::rooted(std::filesystem::path(std::string(launchDaemonsFolder)) / name), error);
}

bool LaunchdSystemDomain::knows(std::string_view label, const MacTools& tools,
                                std::stop_token stop) {
    if (!isLabel(label)) {
        return false;
    }
    ToolRunOptions options;
    options.timeoutSeconds = knowsTimeLimit;
    options.outputLimit = 0;
    try {
        const ToolOutcome outcome = tools.run(
            MacTool::launchctl, {"print", "system/" + std::string(label)}, options, stop);
        const auto* result = std::get_if<CommandResult>(&outcome);
        return result != nullptr && result->status == 0;
    } catch (const std::exception&) {
        return false;  // could not run, ran past its limit, or was stopped
    }
}

}  // namespace quellmark
