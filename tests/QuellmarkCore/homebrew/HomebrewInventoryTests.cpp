// The stored inventory record: its JSON form inside the scan document, what makes it unreadable
// as a whole, and its equality (the same instant, executable and packages in order).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "QuellmarkCore/homebrew/HomebrewInventory.hpp"
#include "QuellmarkCore/support/Json.hpp"

namespace quellmark {
namespace {

using json = nlohmann::json;
using Package = HomebrewInventory::Package;

json storedCask(const std::string& name, const std::string& version, bool outdated) {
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

Date inventoryInstant(double seconds) {
    return dates::fromSecondsSinceReferenceDate(seconds);
}

TEST(HomebrewInventoryRecord, ReadsItsStoredFormAndWritesItBack) {
    json formula = storedCask("wget", "1.24_1", false);
    formula["kind"] = "formula";
    formula.erase("sha256");
    const json stored = {{"capturedAt", 700'000'000.5},
                         {"executable", "file:///opt/homebrew/bin/brew"},
                         {"packages", {storedCask("editor", "2.0,200", true), formula}}};
    const auto inventory = stored.get<HomebrewInventory>();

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
    // Read in the stored order, not sorted again.
    EXPECT_EQ(inventory,
              HomebrewInventory(inventoryInstant(700'000'000.5),
                                std::filesystem::path("/opt/homebrew/bin/brew"), {editor, wget}));
    EXPECT_EQ(json::parse(json(inventory).dump()), stored);

    // Without an executable the key is left out; missing and null both read as none.
    const HomebrewInventory bare(inventoryInstant(1.25), std::nullopt, {wget});
    const json written = json(bare);
    EXPECT_FALSE(written.contains("executable"));
    EXPECT_EQ(json::parse(written.dump()).get<HomebrewInventory>(), bare);
    json withNull = written;
    withNull["executable"] = nullptr;
    EXPECT_EQ(withNull.get<HomebrewInventory>(), bare);
    // A path with a space is written percent-encoded and reads back as the path.
    const HomebrewInventory spaced(inventoryInstant(2), std::filesystem::path("/opt/my brew/brew"),
                                   {});
    EXPECT_EQ(json(spaced)["executable"], "file:///opt/my%20brew/brew");
    EXPECT_EQ(json(spaced).get<HomebrewInventory>(), spaced);
}

TEST(HomebrewInventoryRecord, OneBadValueMakesTheWholeInventoryUnreadable) {
    struct Case {
        const char* name;
        json inventory;
    };
    // The package key set to the value, or left out without one.
    const auto withPackage = [](const char* key, std::optional<json> value) {
        json package = storedCask("editor", "2.0", false);
        if (value) {
            package[key] = std::move(*value);
        } else {
            package.erase(key);
        }
        return json{{"capturedAt", 1.5},
                    {"packages", {storedCask("viewer", "1.0", false), package}}};
    };
    const json good = {{"capturedAt", 1.5},
                       {"executable", "file:///usr/local/bin/brew"},
                       {"packages", json::array()}};
    const auto withKey = [&good](const char* key, std::optional<json> value) {
        json inventory = good;
        if (value) {
            inventory[key] = std::move(*value);
        } else {
            inventory.erase(key);
        }
        return inventory;
    };
    const std::vector<Case> cases = {
        {"not an object", json::array()},
        {"empty object", json::object()},
        {"no time", withKey("capturedAt", std::nullopt)},
        {"time null", withKey("capturedAt", nullptr)},
        {"time a text", withKey("capturedAt", "yesterday")},
        {"no packages key", withKey("packages", std::nullopt)},
        {"packages not a list", withKey("packages", json::object())},
        {"executable a number", withKey("executable", 3)},
        {"executable not a file URL", withKey("executable", "https://example.com/brew")},
        {"executable a bare path", withKey("executable", "/usr/local/bin/brew")},
        {"entry not an object", withKey("packages", json::array({"editor"}))},
        {"kind missing", withPackage("kind", std::nullopt)},
        {"kind in another case", withPackage("kind", "Cask")},
        {"name not a text", withPackage("name", 3)},
        {"outdated missing", withPackage("isOutdated", std::nullopt)},
        {"outdated as a number", withPackage("isOutdated", 1)},
        {"installed versions not a list", withPackage("installedVersions", "0.9")},
        {"app on disk unknown", withPackage("appOnDisk", "elsewhere")},
    };
    EXPECT_NO_THROW(good.get<HomebrewInventory>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.inventory.get<HomebrewInventory>(), JsonDecodeError);
    }
}

TEST(HomebrewInventoryRecord, EqualOnlyForTheSameInstantExecutableAndPackageOrder) {
    const json editorJson = storedCask("editor", "2.0", true);
    const json viewerJson = storedCask("viewer", "1.0", false);
    const auto editor = editorJson.get<Package>();
    const auto viewer = viewerJson.get<Package>();
    const std::filesystem::path brew("/opt/homebrew/bin/brew");
    const HomebrewInventory snapshot(inventoryInstant(10), brew, {editor, viewer});

    EXPECT_EQ(snapshot, HomebrewInventory(inventoryInstant(10), brew, {editor, viewer}));
    // An unchanged installation read a moment later is another snapshot.
    EXPECT_NE(snapshot, HomebrewInventory(inventoryInstant(10.001), brew, {editor, viewer}));
    EXPECT_NE(snapshot, HomebrewInventory(inventoryInstant(10), std::nullopt, {editor, viewer}));
    EXPECT_NE(snapshot,
              HomebrewInventory(inventoryInstant(10), "/usr/local/bin/brew", {editor, viewer}));
    EXPECT_NE(snapshot, HomebrewInventory(inventoryInstant(10), brew, {viewer, editor}));
    EXPECT_NE(snapshot, HomebrewInventory(inventoryInstant(10), brew, {editor}));
    auto pinned = viewer;
    pinned.isPinned = true;
    EXPECT_NE(snapshot, HomebrewInventory(inventoryInstant(10), brew, {editor, pinned}));
}

}  // namespace
}  // namespace quellmark
