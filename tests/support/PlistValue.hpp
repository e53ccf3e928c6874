#pragma once
// Property-list values for fixtures, and writing/reading them as XML or binary plist files.
//
// Threads: a plain value type; the file functions touch only the given path.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quellmark::testing {

enum class PlistFormat { xml, binary };

class PlistValue {
  public:
    using Array = std::vector<PlistValue>;
    using Dict = std::map<std::string, PlistValue>;
    using Date = std::chrono::system_clock::time_point;
    struct Data {
        std::string bytes;
        friend bool operator==(const Data&, const Data&) = default;
    };
    using Storage = std::variant<std::string, std::int64_t, double, bool, Date, Data, Array, Dict>;

    PlistValue() : storage_(Dict{}) {}
    PlistValue(std::string s) : storage_(std::move(s)) {}
    PlistValue(const char* s) : storage_(std::string(s)) {}
    PlistValue(std::string_view s) : storage_(std::string(s)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PlistValue(T n) : storage_(static_cast<std::int64_t>(n)) {}
    PlistValue(double d) : storage_(d) {}
    PlistValue(bool b) : storage_(b) {}
    PlistValue(Date d) : storage_(d) {}
    PlistValue(Data d) : storage_(std::move(d)) {}
    PlistValue(Array a) : storage_(std::move(a)) {}
    PlistValue(Dict d) : storage_(std::move(d)) {}

    const Storage& storage() const noexcept { return storage_; }
    template <class T>
    bool is() const noexcept {
        return std::holds_alternative<T>(storage_);
    }
    /// The value as T; throws std::bad_variant_access when it is another type.
    template <class T>
    const T& as() const {
        return std::get<T>(storage_);
    }
    /// Dictionary member; throws std::out_of_range when missing or not a dictionary.
    const PlistValue& operator[](const std::string& key) const { return as<Dict>().at(key); }

    friend bool operator==(const PlistValue&, const PlistValue&) = default;

  private:
    Storage storage_;
};

/// Encodes `root` as an XML or binary property list.
std::string encodePlist(const PlistValue& root, PlistFormat format);
/// Writes `root` to `path` (creating parent folders), e.g. another program's preference file.
void writePlistFile(const std::filesystem::path& path, const PlistValue& root,
                    PlistFormat format = PlistFormat::xml);
/// Reads an XML or binary property list; throws std::runtime_error when it does not parse.
PlistValue readPlistFile(const std::filesystem::path& path);
PlistValue decodePlist(std::string_view bytes);

}  // namespace quellmark::testing
