#pragma once
// The update channel a person wants for one application: only stable releases, or betas too.
// Thread contract: a plain value; any thread.

#include <optional>
#include <string_view>

namespace quellmark {

enum class SourceChannelPreference { stable, beta };

namespace source_channel_preference {

/// "stable" or "beta".
constexpr std::string_view rawValue(SourceChannelPreference preference) noexcept {
    return preference == SourceChannelPreference::beta ? "beta" : "stable";
}

/// Only "stable" and "beta", exactly.
constexpr std::optional<SourceChannelPreference> fromRawValue(std::string_view raw) noexcept {
    if (raw == "stable") {
        return SourceChannelPreference::stable;
    }
    if (raw == "beta") {
        return SourceChannelPreference::beta;
    }
    return std::nullopt;
}

}  // namespace source_channel_preference

}  // namespace quellmark
