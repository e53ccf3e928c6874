#pragma once
// Reading property lists (XML or binary) into plain values, through libplist, in place of the
// platform's property-list reader. Used for Info.plist files, installer receipts and other
// programs' files, all of them untrusted: a file is size-checked before it is read, and anything
// that does not parse gives nullopt, never an exception.
//
// Thread contract: free functions and an immutable value type; callable from any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmark::plist {

/// Default cap for property-list files read from other programs' folders.
inline constexpr std::uintmax_t kDefaultMaxPlistBytes = 4u * 1024u * 1024u;

class Value;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value, std::less<>>;
struct Data {
    std::string bytes;
    friend bool operator==(const Data&, const Data&) = default;
};
using Date = std::chrono::system_clock::time_point;

class Value {
  public:
    using Storage =
        std::variant<std::string, std::int64_t, double, bool, Date, Data, Array, Dictionary>;

    Value() : storage_(Dictionary{}) {}
    explicit Value(Storage storage) : storage_(std::move(storage)) {}

    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(storage_);
    }
    /// The value when it is of type T (a bool is never a number, a number never a bool).
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&storage_);
    }
    /// A dictionary member, or null when this is not a dictionary or has no such key.
    const Value* find(std::string_view key) const;
    /// A dictionary member that is a string.
    const std::string* string(std::string_view key) const;

    const Storage& storage() const noexcept { return storage_; }
    friend bool operator==(const Value&, const Value&) = default;

  private:
    Storage storage_;
};

/// Parses XML or binary property-list bytes; nullopt when they do not parse.
std::optional<Value> parse(std::string_view bytes);
/// Reads a file of at most `maxBytes` (checked before and while reading) and parses it.
std::optional<Value> readFile(const std::filesystem::path& path,
                              std::uintmax_t maxBytes = kDefaultMaxPlistBytes);
/// The same, when the top level is a dictionary.
std::optional<Dictionary> readDictionary(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes = kDefaultMaxPlistBytes);

}  // namespace quellmark::plist
