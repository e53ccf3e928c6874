#pragma once
// Texts with values in them: the English text with "%@" where a text goes and "%lld" where a
// number goes is the key; the values are put in, in order, after translation.
// Thread contract: pure functions; any thread.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace quellmark::wording {

using Value = std::variant<std::string_view, std::int64_t>;

/// The translated `english` with each "%@" or "%lld" replaced by the next value. A placeholder
/// without a value stays as it is; values without a placeholder are dropped.
std::string filled(std::string_view english, std::initializer_list<Value> values);

}  // namespace quellmark::wording
