#pragma once
// The trust check that refused a download.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark {

enum class TrustCheck : std::uint8_t {
    codeSignature,
    gatekeeper,
};

/// Every case in declaration order.
inline constexpr std::array<TrustCheck, 2> kAllTrustChecks = {
    TrustCheck::codeSignature,
    TrustCheck::gatekeeper,
};

/// The text value: the case name.
std::string_view rawValue(TrustCheck value);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<TrustCheck> trustCheckFromRawValue(std::string_view text);

/// JSON: the text value; any other text, or a value that is not a text, throws JsonDecodeError.
void to_json(nlohmann::json& j, TrustCheck value);
void from_json(const nlohmann::json& j, TrustCheck& value);

}  // namespace quellmark
