#include "QuellmarkCore/models/CaskMatch.hpp"

#include <array>
#include <utility>

namespace quellmark {
namespace {

constexpr std::array<std::pair<CaskMatchBranch, std::string_view>, 6> kBranches{{
    {CaskMatchBranch::channelFile, "channel-file"},
    {CaskMatchBranch::brewInstalled, "brew-installed"},
    {CaskMatchBranch::catalogue, "catalogue"},
    {CaskMatchBranch::publishedID, "published-id"},
    {CaskMatchBranch::fileName, "filename"},
    {CaskMatchBranch::displayName, "display-name"},
}};

}  // namespace

std::string_view rawValue(CaskMatchBranch branch) noexcept {
    for (const auto& [value, raw] : kBranches) {
        if (value == branch) {
            return raw;
        }
    }
    return {};
}

std::optional<CaskMatchBranch> caskMatchBranch(std::string_view raw) noexcept {
    for (const auto& [value, text] : kBranches) {
        if (text == raw) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace quellmark
