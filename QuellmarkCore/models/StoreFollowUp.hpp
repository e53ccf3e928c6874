#pragma once
// The App Store page to offer after a store run that did not complete. Stored as its text value.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace quellmark {

enum class StoreFollowUp {
    updatesPage,  // the store's Updates page
    appPage,      // the application's own page in the store
};

namespace store_follow_up {
/// "updatesPage", "appPage".
std::string_view rawValue(StoreFollowUp followUp) noexcept;
/// Exact, case-sensitive match of the text values; anything else gives none.
std::optional<StoreFollowUp> fromRawValue(std::string_view raw) noexcept;
}  // namespace store_follow_up

/// JSON: the text value; any other value throws JsonDecodeError.
void to_json(nlohmann::json& j, const StoreFollowUp& followUp);
void from_json(const nlohmann::json& j, StoreFollowUp& followUp);

}  // namespace quellmark
