#pragma once
// The update channel a person wants for one application: only stable releases, or betas too.
// Stored per application identifier in the preferences file as its raw value.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

enum class SourceChannelPreference { stable, beta };

namespace source_channel_preference {

/// Every case, in order: stable, beta.
inline constexpr std::array<SourceChannelPreference, 2> allCases{SourceChannelPreference::stable,
                                                                 SourceChannelPreference::beta};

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

/// The shown name: "Stable" or "Beta".
std::string displayName(SourceChannelPreference preference);

}  // namespace source_channel_preference

/// JSON: the raw value as a single string; any other value throws JsonDecodeError.
void to_json(nlohmann::json& j, const SourceChannelPreference& preference);
void from_json(const nlohmann::json& j, SourceChannelPreference& preference);

}  // namespace quellmark
