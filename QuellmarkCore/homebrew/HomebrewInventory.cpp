#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"

#include <nlohmann/json.hpp>

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "QuellmarkCore/support/Url.hpp"

namespace quellmark {

HomebrewInventory::HomebrewInventory(Date capturedAt,
                                     std::optional<std::filesystem::path> executable,
                                     std::vector<Package> packages)
    : capturedAt(capturedAt), executable(std::move(executable)), packages(std::move(packages)) {}

void to_json(nlohmann::json& j, const HomebrewInventory& inventory) {
    j = nlohmann::json::object();
    j["capturedAt"] = inventory.capturedAt;
    if (inventory.executable) {
        j["executable"] = Url::fileUrl(*inventory.executable).string();
    }
    j["packages"] = inventory.packages;
}

void from_json(const nlohmann::json& j, HomebrewInventory& inventory) {
    if (!j.is_object()) {
        throw JsonDecodeError({}, "The Homebrew inventory is not an object.",
                              std::string("found ") + j.type_name());
    }
    HomebrewInventory read;
    read.capturedAt = json::required<Date>(j, "capturedAt");
    if (const auto text = json::optionalStrict<std::string>(j, "executable")) {
        const auto url = Url::parse(*text);
        if (!url || url->scheme() != "file") {
            throw JsonDecodeError("executable", "The Homebrew executable is not a file URL.",
                                  *text);
        }
        read.executable = url->filePath();
    }
    read.packages = json::required<std::vector<HomebrewPackage>>(j, "packages");
    inventory = std::move(read);
}

}  // namespace quellmark
