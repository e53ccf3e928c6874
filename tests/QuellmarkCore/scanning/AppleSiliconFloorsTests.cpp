#include "QuellmarkCore/scanning/AppleSiliconFloors.hpp"

#include "QuellmarkCore/support/AtomicFile.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using Versions = std::vector<std::string>;
using Text = std::optional<std::string>;

TEST(AppleSiliconFloors, FloorAfterTable) {
    struct Row {
        const char* name;
        Text current;
        Versions declared;
        Text runsOnIntel;
        Text expected;
    };
    const std::vector<Row> rows = {
        {"nothing known", {}, {}, {}, {}},
        {"lowest declared wins", {}, {"6.0", "5.2"}, {}, "5.2"},
        {"declared above the floor", "5.2", {"6.1"}, {}, "5.2"},
        {"declared below the floor", "5.2", {"5.0"}, {}, "5.0"},
        {"declared equal keeps the floor's text", "5.2", {"5.2.0"}, {}, "5.2"},
        {"declared text kept untrimmed", {}, {" 7.0 "}, {}, " 7.0 "},
        {"runs on Intel above the floor", "5.2", {}, "5.3", {}},
        {"runs on Intel at the floor", "5.2", {}, "5.2", {}},
        {"runs on Intel below the floor", "5.2", {}, "5.1", "5.2"},
        {"runs on Intel not comparable", "5.2", {}, "unknown", "5.2"},
        {"floor dropped, then declared", "5.2", {"6.0"}, "5.3", "6.0"},
        {"declared taken even at or below Intel", {}, {"5.0"}, "5.5", "5.0"},
        {"unknown, empty and wordless ignored",
         {},
         {"unknown", "", "  ", "UNKNOWN", "beta"},
         {},
         {}},
        {"unknown ignored beside a real one", "5.2", {"Unknown", "4.9"}, {}, "4.9"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AppleSiliconFloors::floorAfter(row.current, row.declared, row.runsOnIntel),
                  row.expected)
            << row.name;
    }
}

TEST(AppleSiliconFloors, HoldsTable) {
    struct Row {
        const char* name;
        std::string version;
        const char* download;
        Text floor;
        bool expected;
    };
    const std::vector<Row> rows = {
        {"at the floor, no download", "5.2", nullptr, "5.2", true},
        {"above the floor", "6.0", nullptr, "5.2", true},
        {"below the floor", "5.1", nullptr, "5.2", false},
        {"no floor", "6.0", nullptr, {}, false},
        {"version not comparable", "unknown", nullptr, "5.2", false},
        {"floor not comparable", "6.0", nullptr, "n/a", false},
        {"Intel build named", "6.0", "https://example.com/d/App-6.0-x86_64.dmg", "5.2", false},
        {"Intel in capitals", "6.0", "https://example.com/d/App-6.0-Intel.zip", "5.2", false},
        {"universal build", "6.0", "https://example.com/d/App-Universal.dmg", "5.2", false},
        {"Apple-silicon build", "6.0", "https://example.com/d/App-6.0-arm64.dmg", "5.2", true},
        {"unlabelled build", "6.0", "https://example.com/d/App-6.0.dmg", "5.2", true},
        {"only the file name counts", "6.0", "https://example.com/x64/App.dmg", "5.2", true},
    };
    for (const auto& row : rows) {
        std::optional<Url> download;
        if (row.download) {
            download = Url::parse(row.download);
            ASSERT_TRUE(download) << row.name;
        }
        EXPECT_EQ(AppleSiliconFloors::holds(row.version, download, row.floor), row.expected)
            << row.name;
    }
}

json::Json readJson(const fs::path& path) {
    auto document = json::parse(readFile(path));
    return document ? *document : json::Json();
}

TEST(AppleSiliconFloors, TheFileIsRewrittenOnlyWhenAFloorChanges) {
    testing::TempDir dir;
    const auto file = dir / "support/apple-silicon-floors.json";  // folder made on first write
    {
        AppleSiliconFloors floors(file);
        EXPECT_EQ(floors.floor("com.example.Editor"), std::nullopt);
        EXPECT_FALSE(fs::exists(file));

        floors.note({"6.0", "5.2"}, std::nullopt, "com.example.Editor");
        EXPECT_EQ(floors.floor("com.example.Editor"), "5.2");
        EXPECT_EQ(readJson(file), (json::Json{{"com.example.Editor", "5.2"}}));

        // Nothing changes: nothing is written (the removed file stays away).
        fs::remove(file);
        floors.note({"6.1"}, "5.1", "com.example.Editor");
        floors.note({}, std::nullopt, "com.example.Other");
        EXPECT_FALSE(fs::exists(file));

        floors.note({"2.0"}, std::nullopt, "com.example.Other");
        EXPECT_EQ(readJson(file),
                  (json::Json{{"com.example.Editor", "5.2"}, {"com.example.Other", "2.0"}}));
    }
    {
        // Read once by a new instance; a version seen on Intel removes the entry.
        AppleSiliconFloors floors(file);
        EXPECT_EQ(floors.floor("com.example.Other"), "2.0");
        EXPECT_EQ(floors.floor("com.example.editor"), std::nullopt);  // compared exactly
        floors.note({}, "5.3", "com.example.Editor");
        EXPECT_EQ(floors.floor("com.example.Editor"), std::nullopt);
        EXPECT_EQ(readJson(file), (json::Json{{"com.example.Other", "2.0"}}));
    }
}

TEST(AppleSiliconFloors, AMalformedFileCountsAsEmptyAndIsKeptAsideWhenReplaced) {
    testing::TempDir dir;
    const auto file = dir.write("apple-silicon-floors.json", "{\"com.example.A\": \"3.0\",");
    AppleSiliconFloors floors(file);
    EXPECT_EQ(floors.floor("com.example.A"), std::nullopt);
    EXPECT_EQ(dir.read("apple-silicon-floors.json"), "{\"com.example.A\": \"3.0\",");

    floors.note({"4.0"}, std::nullopt, "com.example.B");
    EXPECT_EQ(readJson(file), (json::Json{{"com.example.B", "4.0"}}));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with("apple-silicon-floors.json.unreadable-")) {
            ++aside;
            EXPECT_EQ(readFile(entry.path()), "{\"com.example.A\": \"3.0\",");
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST(AppleSiliconFloors, ABadEntryIsDroppedNotTheWholeFile) {
    testing::TempDir dir;
    const auto file =
        dir.write("floors.json", R"({"com.example.A": "3.0", "com.example.B": 4, "c": null})");
    AppleSiliconFloors floors(file);
    EXPECT_EQ(floors.floor("com.example.A"), "3.0");
    EXPECT_EQ(floors.floor("com.example.B"), std::nullopt);
}

TEST(AppleSiliconFloors, WithoutAWritableFileFloorsLiveInMemory) {
    testing::TempDir dir;
    dir.write("blocker", "a file where a folder should be");
    AppleSiliconFloors unwritable(dir / "blocker/floors.json");
    unwritable.note({"5.2"}, std::nullopt, "com.example.A");
    EXPECT_EQ(unwritable.floor("com.example.A"), "5.2");

    AppleSiliconFloors memoryOnly;
    memoryOnly.note({"1.5", "1.2"}, std::nullopt, "com.example.A");
    EXPECT_EQ(memoryOnly.floor("com.example.A"), "1.2");
    memoryOnly.note({}, "2.0", "com.example.A");
    EXPECT_EQ(memoryOnly.floor("com.example.A"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
