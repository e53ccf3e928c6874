#pragma once
// Enumerations stored as their text raw values: one table of names per enumeration, in
// declaration order (which is also the order of `allCases`), and the JSON coding that follows
// from it. A text that names no case gives no value and fails a strict decoding.
// Thread contract: constant tables and free functions; any thread.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace quellmark {

/// Specialised for each stored enumeration: its raw values in declaration order.
template <class E>
struct StringEnumNames;

template <class E>
concept StringEnum = std::is_enum_v<E> && requires { StringEnumNames<E>::names; };

template <StringEnum E>
constexpr std::string_view rawValue(E value) noexcept {
    return StringEnumNames<E>::names[static_cast<std::size_t>(value)];
}

template <StringEnum E>
constexpr std::optional<E> fromRawValue(std::string_view raw) noexcept {
    const auto& names = StringEnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == raw) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

template <StringEnum E>
constexpr auto allCases() noexcept {
    std::array<E, StringEnumNames<E>::names.size()> cases{};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i] = static_cast<E>(i);
    }
    return cases;
}

/// JSON: the raw value; reading throws JsonDecodeError for anything but one of the raw values.
template <StringEnum E>
void to_json(nlohmann::json& j, E value);
template <StringEnum E>
void from_json(const nlohmann::json& j, E& value);

}  // namespace quellmark
