#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"

#include <nlohmann/json.hpp>

#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {

HomebrewInventory::HomebrewInventory()
    : raw_(std::make_shared<const nlohmann::json>(nlohmann::json::object())) {}

const nlohmann::json& HomebrewInventory::json() const {
    return *raw_;
}

std::optional<std::vector<HomebrewInventory::Package>> HomebrewInventory::packages() const {
    const auto list = raw_->find("packages");
    if (list == raw_->end() || !list->is_array()) {
        return std::nullopt;
    }
    std::vector<Package> packages;
    packages.reserve(list->size());
    try {
        for (const auto& entry : *list) {
            packages.push_back(entry.get<Package>());
        }
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    return packages;
}

bool operator==(const HomebrewInventory& a, const HomebrewInventory& b) {
    return a.raw_ == b.raw_ || *a.raw_ == *b.raw_;
}

void to_json(nlohmann::json& j, const HomebrewInventory& inventory) {
    j = inventory.json();
}

void from_json(const nlohmann::json& j, HomebrewInventory& inventory) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The Homebrew inventory is not an object.",
                              std::string("found ") + j.type_name());
    }
    inventory.raw_ = std::make_shared<const nlohmann::json>(j);
}

}  // namespace quellmark
