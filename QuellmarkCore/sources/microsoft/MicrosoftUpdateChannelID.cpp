#include "QuellmarkCore/sources/microsoft/MicrosoftUpdateChannelID.hpp"

#include "QuellmarkCore/support/Unicode.hpp"

namespace quellmark {

std::optional<std::string_view> MicrosoftUpdateChannelID::guid(
    std::optional<std::string_view> channelName) {
    if (!channelName) {
        return production;
    }
    const std::string lower = unicode::lowercased(*channelName);
    if (lower.empty() || lower == "production" || lower == "current") {
        return production;
    }
    if (lower == "preview" || lower == "insiderslow" || lower == "external") {
        return preview;
    }
    if (lower == "beta" || lower == "insiderfast") {
        return beta;
    }
    return std::nullopt;
}

std::optional<std::string> MicrosoftUpdateChannelID::name(
    std::optional<std::string_view> channelName) {
    const auto id = guid(channelName);
    if (!id) {
        return std::nullopt;
    }
    if (*id == production) {
        return "Current";
    }
    return *id == preview ? "Preview" : "Beta";
}

bool MicrosoftUpdateChannelID::isPrerelease(std::optional<std::string_view> channelName) {
    const auto id = guid(channelName);
    return id && (*id == preview || *id == beta);
}

}  // namespace quellmark
