#pragma once
// Why an App Store lookup produced no release for an application. Stored with the release and
// the source report of the scan.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quellmark {

enum class StoreLookupGap : std::uint8_t {
    lookupFailed,       // the lookup ended with an error
    noRecord,           // no record for the identifier in the storefront
    noMacRecord,        // records, but none that serves the Mac, and the Mac page gave nothing
    macPageUnreadable,  // the Mac page was fetched but its product data was unreadable
};

/// Every case in declaration order.
inline constexpr std::array<StoreLookupGap, 4> kAllStoreLookupGaps = {
    StoreLookupGap::lookupFailed,
    StoreLookupGap::noRecord,
    StoreLookupGap::noMacRecord,
    StoreLookupGap::macPageUnreadable,
};

/// The text value: the case name.
std::string_view rawValue(StoreLookupGap value);
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<StoreLookupGap> storeLookupGapFromRawValue(std::string_view text);

/// JSON: the text value. Reading is strict: any other text, or a value that is not a text,
/// throws JsonDecodeError.
void to_json(nlohmann::json& j, StoreLookupGap value);
void from_json(const nlohmann::json& j, StoreLookupGap& value);

}  // namespace quellmark
