#pragma once
// Definitions of the Json.hpp templates; includes the full nlohmann/json.hpp, so include it from
// .cpp files only.
//
// `Date` values convert to and from JSON as seconds since 2001-01-01T00:00:00Z through the
// serializer below, so `json::optional<Date>(obj, "date")` and `obj["date"] = date` use the
// default date form.

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <type_traits>
#include <utility>

#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/TextValue.hpp"

namespace nlohmann {

template <>
struct adl_serializer<quellmark::Date> {
    static void to_json(json& j, const quellmark::Date& date) {
        j = quellmark::json::encodeReferenceDate(date);
    }
    static void from_json(const json& j, quellmark::Date& date) {
        auto decoded = quellmark::json::decodeReferenceDate(j);
        if (!decoded) {
            throw quellmark::JsonDecodeError({}, "The date is not a number of seconds.");
        }
        date = *decoded;
    }
};

}  // namespace nlohmann

namespace quellmark::json {
namespace detail {

// One value as T, without nlohmann's silent conversions between bool, integers and fractions.
template <class T>
std::optional<T> decode(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) {
            return std::nullopt;
        }
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                return std::nullopt;
            }
            return static_cast<T>(v);
        }
        if (value.is_number_integer()) {
            const auto v = value.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<T>) {
                if (v < 0 || static_cast<std::uint64_t>(v) >
                                 static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                    return std::nullopt;
                }
            } else {
                if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                    v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
                    return std::nullopt;
                }
            }
            return static_cast<T>(v);
        }
        if (value.is_number_float()) {
            // A whole number written with a fraction part ("3.0") is still that integer.
            const double v = value.get<double>();
            // 2^digits is exact in a double, so the bounds hold for 64-bit types too.
            const double limit = std::ldexp(1.0, std::numeric_limits<T>::digits);
            const double lowest = std::is_signed_v<T> ? -limit : 0.0;
            if (!std::isfinite(v) || v != std::trunc(v) || v < lowest || v >= limit) {
                return std::nullopt;
            }
            return static_cast<T>(v);
        }
        return std::nullopt;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) {
            return std::nullopt;
        }
        return value.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            return std::nullopt;
        }
        return value.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else {
        try {
            return value.get<T>();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
}

inline const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) {
        return nullptr;
    }
    const auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace detail

template <class T>
T valueOr(const Json& obj, std::string_view key, T fallback) {
    if (const Json* value = detail::member(obj, key)) {
        if (auto decoded = detail::decode<T>(*value)) {
            return std::move(*decoded);
        }
    }
    return fallback;
}

template <class T>
std::optional<T> optional(const Json& obj, std::string_view key) {
    if (const Json* value = detail::member(obj, key)) {
        return detail::decode<T>(*value);
    }
    return std::nullopt;
}

template <class T>
T required(const Json& obj, std::string_view key) {
    const Json* value = detail::member(obj, key);
    if (value == nullptr || value->is_null()) {
        throw JsonDecodeError(std::string(key),
                              "The data is missing the value \"" + std::string(key) + "\".");
    }
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string> ||
                  std::is_same_v<T, Json>) {
        if (auto decoded = detail::decode<T>(*value)) {
            return std::move(*decoded);
        }
        throw JsonDecodeError(std::string(key),
                              "The value \"" + std::string(key) + "\" has the wrong type.",
                              std::string("found ") + value->type_name());
    } else {
        try {
            return value->get<T>();
        } catch (const JsonDecodeError& error) {
            throw JsonDecodeError(std::string(key),
                                  "The value \"" + std::string(key) + "\" could not be read.",
                                  error.what());
        } catch (const std::exception& error) {
            throw JsonDecodeError(std::string(key),
                                  "The value \"" + std::string(key) + "\" could not be read.",
                                  error.what());
        }
    }
}

template <class T>
std::optional<T> optionalStrict(const Json& obj, std::string_view key) {
    const Json* value = detail::member(obj, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    return required<T>(obj, key);
}

template <class T>
std::vector<T> lenientArray(const Json& array) {
    std::vector<T> result;
    if (!array.is_array()) {
        return result;
    }
    result.reserve(array.size());
    for (const auto& element : array) {
        if (auto decoded = detail::decode<T>(element)) {
            result.push_back(std::move(*decoded));
        }
    }
    return result;
}

template <class T>
std::map<std::string, T> lenientMap(const Json& map) {
    std::map<std::string, T> result;
    if (!map.is_object()) {
        return result;
    }
    for (const auto& [name, element] : map.items()) {
        if (auto decoded = detail::decode<T>(element)) {
            result.emplace(name, std::move(*decoded));
        }
    }
    return result;
}

template <class T>
std::vector<T> lenientArray(const Json& obj, std::string_view key) {
    const Json* value = detail::member(obj, key);
    return value ? lenientArray<T>(*value) : std::vector<T>{};
}

template <class T>
std::map<std::string, T> lenientMap(const Json& obj, std::string_view key) {
    const Json* value = detail::member(obj, key);
    return value ? lenientMap<T>(*value) : std::map<std::string, T>{};
}

template <class T>
void setOptional(Json& obj, std::string_view key, const std::optional<T>& value) {
    if (value) {
        obj[std::string(key)] = *value;
    } else if (obj.is_object()) {
        obj.erase(std::string(key));
    }
}

/// A text-valued enumeration read strictly: the value must be a text naming one of `all`;
/// anything else throws JsonDecodeError (and so fails the record that holds it).
template <class E, std::size_t N>
E decodeRawValue(const Json& j, const std::array<E, N>& all) {
    if (!j.is_string()) {
        throw JsonDecodeError({}, "The value is not a text.");
    }
    const auto& text = j.get_ref<const std::string&>();
    if (const auto decoded = caseWithRawValue(all, text)) {
        return *decoded;
    }
    throw JsonDecodeError({}, "The text \"" + text + "\" is not a known value.");
}

}  // namespace quellmark::json
