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
    for (const auto& entry : *list) {
        if (!entry.is_object()) {
            return std::nullopt;
        }
        const auto kind = entry.find("kind");
        const auto name = entry.find("name");
        const auto available = entry.find("availableVersion");
        const auto outdated = entry.find("isOutdated");
        if (kind == entry.end() || !kind->is_string() || name == entry.end() ||
            !name->is_string() || available == entry.end() || !available->is_string() ||
            outdated == entry.end() || !outdated->is_boolean()) {
            return std::nullopt;
        }
        Package package;
        const auto& kindText = kind->get_ref<const std::string&>();
        if (kindText == "cask") {
            package.kind = Package::Kind::cask;
        } else if (kindText == "formula") {
            package.kind = Package::Kind::formula;
        } else {
            return std::nullopt;
        }
        package.name = name->get<std::string>();
        package.availableVersion = available->get<std::string>();
        package.isOutdated = outdated->get<bool>();
        packages.push_back(std::move(package));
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
