#pragma once
// What Homebrew has installed, as read from `brew`: its capture time, the executable and the
// packages. The scan result stores one with every scan.
//
// Until the inventory reader is built, the record is carried as the JSON object it was read
// from, unchanged: a scan read from the cache and written back keeps every key of it. Equality is
// the equality of that JSON. `packages()` reads the package records from it.
// Thread contract: an immutable value; copies share the JSON and may go to any thread.

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/HomebrewPackage.hpp"

namespace quellmark {

class HomebrewInventory {
  public:
    /// An inventory with no packages read (an empty object).
    HomebrewInventory();

    using Package = HomebrewPackage;

    /// The JSON object the inventory was read from.
    const nlohmann::json& json() const;

    /// The packages under "packages", in stored order, in the package record's form. Nullopt
    /// when "packages" is missing or not a list, or one entry would not decode as a package.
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
