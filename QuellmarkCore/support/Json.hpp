#pragma once
// JSON reading and writing helpers on nlohmann-json, declared without the full library.
//
// Reading is lenient by default: a missing key, a null or a value of the wrong type gives the
// fallback (or nullopt), and one bad element of a list or map is dropped rather than failing the
// whole document. `required` is the strict read for records that state it. Writing omits absent
// values instead of writing null. Dates are numbers of seconds since 2001-01-01T00:00:00Z unless a
// format says otherwise.
//
// The templates are defined in JsonCoding.hpp (which includes the full nlohmann/json.hpp); include
// that one from .cpp files that call them. This header stays light for other headers.
// Thread contract: free functions without shared state; callable from any thread.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Error.hpp"

namespace quellmark {

/// A strict read found a key missing, null or of the wrong type.
class JsonDecodeError : public QuellmarkError {
  public:
    JsonDecodeError(std::string key, std::string sentence, std::string cause = {})
        : QuellmarkError(std::move(sentence), std::move(cause)), key_(std::move(key)) {}

    /// The key that could not be read (empty when the document itself was wrong).
    const std::string& key() const noexcept { return key_; }

  private:
    std::string key_;
};

namespace json {

using Json = nlohmann::json;

// Lenient reads: missing key, null, or wrong type (also when `obj` is not an object) -> fallback /
// nullopt. Never throw. Numbers are not narrowed: an integer out of range for T, a fraction read
// as an integer or a bool read as a number counts as the wrong type.
template <class T>
T valueOr(const Json& obj, std::string_view key, T fallback);
template <class T>
std::optional<T> optional(const Json& obj, std::string_view key);

// Strict read: missing, null or wrong type -> throws JsonDecodeError naming the key.
template <class T>
T required(const Json& obj, std::string_view key);
// Strict optional read: a missing key or null -> nullopt; a present value of the wrong type
// throws JsonDecodeError naming the key, as `required` does.
template <class T>
std::optional<T> optionalStrict(const Json& obj, std::string_view key);

// Lists and maps under `key`: each element decoded on its own; an element that cannot be decoded
// (null included) is dropped. A missing key or a value that is not a list/map gives an empty one.
template <class T>
std::vector<T> lenientArray(const Json& obj, std::string_view key);
template <class T>
std::map<std::string, T> lenientMap(const Json& obj, std::string_view key);
// The same for a value that is itself the list or map (a document whose top level is a list).
template <class T>
std::vector<T> lenientArray(const Json& array);
template <class T>
std::map<std::string, T> lenientMap(const Json& map);

// Writing: a present value is set; an absent one removes the key (never written as null).
template <class T>
void setOptional(Json& obj, std::string_view key, const std::optional<T>& value);

// Dates as seconds since 2001-01-01T00:00:00Z. Decoding accepts any JSON number whose date is
// representable; anything else -> nullopt.
Json encodeReferenceDate(Date date);
std::optional<Date> decodeReferenceDate(const Json& value);

/// Parses a whole document; nullopt for malformed text (never throws).
std::optional<Json> parse(std::string_view text);
/// Compact text. Invalid UTF-8 in strings is replaced by U+FFFD rather than throwing.
std::string dump(const Json& value);
/// Indented with two spaces and ending in a newline, for files people may read.
std::string dumpPretty(const Json& value);

}  // namespace json
}  // namespace quellmark
