// Reading the package records out of a stored inventory: a package the record form would refuse
// makes the whole inventory unreadable, as it does when the inventory is decoded.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"

namespace quellmark {
namespace {

using json = nlohmann::json;
using Package = HomebrewInventory::Package;

json cask(const std::string& name, const std::string& version, bool outdated) {
    return {{"kind", "cask"},
            {"name", name},
            {"fullName", "tap/x/" + name},
            {"tap", "tap/x"},
            {"installedVersions", json::array({"0.9"})},
            {"availableVersion", version},
            {"isOutdated", outdated},
            {"isPinned", false},
            {"isDisabled", false},
            {"installedOnRequest", true},
            {"sha256", "abc"}};
}

TEST(HomebrewInventoryPackages, ReadsThePackageRecordsInOrder) {
    json formula = cask("wget", "1.24_1", false);
    formula["kind"] = "formula";
    formula.erase("sha256");
    const auto inventory =
        json{{"capturedAt", 1.5}, {"packages", {cask("editor", "2.0,200", true), formula}}}
            .get<HomebrewInventory>();
    Package editor;
    editor.kind = Package::Kind::cask;
    editor.name = "editor";
    editor.fullName = "tap/x/editor";
    editor.tap = "tap/x";
    editor.installedVersions = {"0.9"};
    editor.availableVersion = "2.0,200";
    editor.isOutdated = true;
    editor.installedOnRequest = true;
    editor.sha256 = "abc";
    Package wget = editor;
    wget.kind = Package::Kind::formula;
    wget.name = "wget";
    wget.fullName = "tap/x/wget";
    wget.availableVersion = "1.24_1";
    wget.isOutdated = false;
    wget.sha256.reset();
    EXPECT_EQ(inventory.packages(), (std::vector<Package>{editor, wget}));
}

TEST(HomebrewInventoryPackages, AnUndecodableInventoryHasNoPackages) {
    struct Case {
        const char* name;
        json inventory;
    };
    // The key set to the value, or left out without one.
    const auto with = [](const char* key, std::optional<json> value) {
        json package = cask("editor", "2.0", false);
        if (value) {
            package[key] = std::move(*value);
        } else {
            package.erase(key);
        }
        return json{{"capturedAt", 1.5}, {"packages", {cask("viewer", "1.0", false), package}}};
    };
    const std::vector<Case> cases = {
        {"no packages key", json::object()},
        {"packages not a list", {{"packages", json::object()}}},
        {"entry not an object", {{"packages", {"editor"}}}},
        {"kind missing", with("kind", std::nullopt)},
        {"kind in another case", with("kind", "Cask")},
        {"name not a text", with("name", 3)},
        {"available version missing", with("availableVersion", std::nullopt)},
        {"outdated missing", with("isOutdated", std::nullopt)},
        {"outdated as a number", with("isOutdated", 1)},
        {"pinned missing", with("isPinned", std::nullopt)},
        {"installed versions not a list", with("installedVersions", "0.9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.inventory.get<HomebrewInventory>().packages(), std::nullopt);
    }
    const auto empty = json{{"packages", json::array()}}.get<HomebrewInventory>();
    EXPECT_EQ(empty.packages(), std::vector<Package>{});
}

}  // namespace
}  // namespace quellmark
