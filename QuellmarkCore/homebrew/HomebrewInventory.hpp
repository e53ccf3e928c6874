#pragma once
// What Homebrew has installed, as read from `brew`: its capture time, the executable and the
// packages. The scan result stores one with every scan.
//
// Until the inventory reader is built, the record is carried as the JSON object it was read
// from, unchanged: a scan read from the cache and written back keeps every key of it. Equality is
// the equality of that JSON. `packages()` reads the few package fields callers need from it.
// Thread contract: an immutable value; copies share the JSON and may go to any thread.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quellmark {

class HomebrewInventory {
  public:
    /// An inventory with no packages read (an empty object).
    HomebrewInventory();

    /// The fields of one installed package that callers read so far.
    struct Package {
        enum class Kind { cask, formula };
        Kind kind = Kind::formula;
        std::string name;  // the cask token or formula name
        std::string availableVersion;
        bool isOutdated = false;
        friend bool operator==(const Package&, const Package&) = default;
    };

    /// The JSON object the inventory was read from.
    const nlohmann::json& json() const;

    /// The packages under "packages", in stored order. Nullopt when the inventory could not be
    /// decoded as its record form says: "packages" missing or not an array, or an entry without
    /// a "kind" of exactly "cask" or "formula", a text "name" and "availableVersion", or a
    /// boolean "isOutdated".
    std::optional<std::vector<Package>> packages() const;

    friend bool operator==(const HomebrewInventory& a, const HomebrewInventory& b);

  private:
    friend void from_json(const nlohmann::json& j, HomebrewInventory& inventory);
    std::shared_ptr<const nlohmann::json> raw_;
};

/// JSON: the object as read. Reading throws JsonDecodeError for a value that is not an object.
void to_json(nlohmann::json& j, const HomebrewInventory& inventory);
void from_json(const nlohmann::json& j, HomebrewInventory& inventory);

}  // namespace quellmark
