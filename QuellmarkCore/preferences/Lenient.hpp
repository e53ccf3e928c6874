#pragma once
// A value read from a stored list or map that may have failed to read: one bad entry costs only
// itself. Decoding a Lenient never fails; it holds no value when the wrapped type's decoding
// failed for any reason. It is never written.
// Thread contract: a plain value; any thread.

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <optional>

namespace quellmark {

template <class T>
struct Lenient {
    std::optional<T> value;
};

// `Json` is a parameter so that this header needs only json_fwd.hpp; the definition is used where
// the full library is included.
template <class T, class Json>
void from_json(const Json& j, Lenient<T>& lenient) {
    try {
        lenient.value = j.template get<T>();
    } catch (const std::exception&) {
        lenient.value.reset();
    }
}

}  // namespace quellmark
