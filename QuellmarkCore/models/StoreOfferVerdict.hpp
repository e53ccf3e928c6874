#pragma once
// Whether the App Store offers an update to this Mac, as its agent's ledger tells.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark {

enum class StoreOfferVerdict : std::uint8_t {
    offeredHere,     // the agent lists a waiting update for the application
    notOfferedHere,  // the agent asked the store recently and lists nothing for it
    unconfirmed,     // the ledger cannot tell
    notListedYet,    // the agent's last check came too soon after the release to count
};

/// Every case in declaration order.
inline constexpr std::array<StoreOfferVerdict, 4> kAllStoreOfferVerdicts = {
    StoreOfferVerdict::offeredHere,
    StoreOfferVerdict::notOfferedHere,
    StoreOfferVerdict::unconfirmed,
    StoreOfferVerdict::notListedYet,
};

/// The text value: the case name.
std::string_view rawValue(StoreOfferVerdict value);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<StoreOfferVerdict> storeOfferVerdictFromRawValue(std::string_view text);

/// JSON: the text value. A text that names no case reads as `unconfirmed`; a value that is not
/// a text throws JsonDecodeError.
void to_json(nlohmann::json& j, StoreOfferVerdict value);
void from_json(const nlohmann::json& j, StoreOfferVerdict& value);

}  // namespace quellmark
