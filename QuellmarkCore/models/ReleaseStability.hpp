#pragma once
// Whether a source marks a release stable, a prerelease, or offers it without saying.
// Only `prerelease` makes a release read as a beta.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark {

enum class ReleaseStability : std::uint8_t {
    stable,      // the source marks the release stable
    prerelease,  // a beta or other prerelease
    unstated,    // offered without saying which (Homebrew, for example)
};

/// Every case in declaration order.
inline constexpr std::array<ReleaseStability, 3> kAllReleaseStabilities = {
    ReleaseStability::stable,
    ReleaseStability::prerelease,
    ReleaseStability::unstated,
};

/// The text value: the case name.
std::string_view rawValue(ReleaseStability value);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<ReleaseStability> releaseStabilityFromRawValue(std::string_view text);

/// JSON: the text value. Reading is strict: any other text, or a value that is not a text,
/// throws JsonDecodeError (and so fails the record that holds it).
void to_json(nlohmann::json& j, ReleaseStability value);
void from_json(const nlohmann::json& j, ReleaseStability& value);

}  // namespace quellmark
