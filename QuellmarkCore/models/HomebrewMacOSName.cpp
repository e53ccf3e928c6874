#include "QuellmarkCore/models/HomebrewMacOSName.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace quellmark {

std::optional<std::string> homebrewMacOSName(int macOSMajorVersion) {
    static constexpr std::array<std::pair<int, std::string_view>, 7> kNames{{
        {11, "big_sur"},
        {12, "monterey"},
        {13, "ventura"},
        {14, "sonoma"},
        {15, "sequoia"},
        {26, "tahoe"},
        {27, "golden_gate"},
    }};
    for (const auto& [major, name] : kNames) {
        if (major == macOSMajorVersion) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
