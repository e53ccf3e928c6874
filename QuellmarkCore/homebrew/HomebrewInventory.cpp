#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"

#include <nlohmann/json.hpp>

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

HomebrewInventory::HomebrewInventory()
    : raw_(std::make_shared<const nlohmann::json>(nlohmann::json::object())) {}

HomebrewInventory::HomebrewInventory(Date capturedAt,
                                     const std::optional<std::filesystem::path>& executable,
                                     const std::vector<HomebrewPackage>& packages) {
    nlohmann::json record = nlohmann::json::object();
    record["capturedAt"] = capturedAt;
    if (executable) {
        record["executable"] = Url::fileUrl(*executable).string();
    }
    record["packages"] = packages;
    raw_ = std::make_shared<const nlohmann::json>(std::move(record));
}

std::optional<Date> HomebrewInventory::capturedAt() const {
    const auto found = raw_->find("capturedAt");
    return found == raw_->end() ? std::nullopt : json::decodeReferenceDate(*found);
}

std::optional<std::filesystem::path> HomebrewInventory::executable() const {
    const auto text = json::optional<std::string>(*raw_, "executable");
    const auto url = text ? Url::parse(*text) : std::nullopt;
    if (!url || url->scheme() != "file") {
        return std::nullopt;
    }
    return url->filePath();
}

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
