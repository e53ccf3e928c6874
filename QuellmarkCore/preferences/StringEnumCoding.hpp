#pragma once
// Definitions of the StringEnum JSON coding; includes the full nlohmann/json.hpp, so include it
// from .cpp files only.

#include <nlohmann/json.hpp>

#include <string>

#include "QuellmarkCore/preferences/StringEnum.hpp"
#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {

template <StringEnum E>
void to_json(nlohmann::json& j, E value) {
    j = std::string(rawValue(value));
}

template <StringEnum E>
void from_json(const nlohmann::json& j, E& value) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto decoded = fromRawValue<E>(j.get_ref<const std::string&>());
    if (!decoded) {
        throw JsonDecodeError({}, "The text \"" + j.get<std::string>() + "\" names no case.");
    }
    value = *decoded;
}

}  // namespace quellmark
