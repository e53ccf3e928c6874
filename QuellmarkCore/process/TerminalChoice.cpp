#include "QuellmarkCore/process/TerminalChoice.hpp"

#include <algorithm>
#include <cctype>

namespace quellmark::TerminalChoice {

namespace {

// Bundle identifiers are ASCII, so a byte-wise lower-casing is exact here.
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::string bundleID(const std::vector<std::optional<std::string>>& defaultHandlers) {
    const std::string apple = asciiLowercased(appleTerminal);
    for (const auto& handler : defaultHandlers) {
        if (!handler) {
            continue;
        }
        const std::string lowered = asciiLowercased(*handler);
        const bool known =
            std::any_of(runsCommandFiles.begin(), runsCommandFiles.end(),
                        [&](std::string_view t) { return asciiLowercased(t) == lowered; });
        if (known && lowered != apple) {
            return *handler;
        }
    }
    return std::string(appleTerminal);
}

}  // namespace quellmark::TerminalChoice
