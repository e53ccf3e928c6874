#pragma once
// Country names for the connections' texts, from ICU's region names in the current locale.
// Thread contract: pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace quellmark {

/// The display name of a two-letter country code in the current locale ("Germany" for "DE" or
/// "de"); none for a code that ICU does not name.
std::optional<std::string> countryDisplayName(std::string_view code);

}  // namespace quellmark
