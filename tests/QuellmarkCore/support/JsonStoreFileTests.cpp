#include "QuellmarkCore/support/JsonStoreFile.hpp"

#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace quellmark {
namespace {

using testing::TempDir;

std::size_t filesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(JsonStoreFile, ReadsObjectsAndWritesThemBack) {
    TempDir dir;
    JsonStoreFile file(dir / "floors.json");
    EXPECT_EQ(file.readObject(), std::nullopt);  // missing: nothing to keep
    file.write({{"com.example.a", "2.0"}});
    EXPECT_EQ(filesIn(dir.path()), 1u);
    JsonStoreFile again(dir / "floors.json");
    EXPECT_EQ(again.readObject(), (nlohmann::json{{"com.example.a", "2.0"}}));
}

TEST(JsonStoreFile, AnUnreadableFileIsSetAsideAtTheFirstWriteNotOverwritten) {
    const char* contents[] = {"{not json", "[1, 2]", "\"text\""};
    for (const char* text : contents) {
        SCOPED_TRACE(text);
        TempDir dir;
        dir.write("floors.json", text);
        JsonStoreFile file(dir / "floors.json");
        EXPECT_EQ(file.readObject(), std::nullopt);
        EXPECT_EQ(dir.read("floors.json"), text);  // reading alone leaves it untouched
        file.write({{"k", 1}});
        EXPECT_EQ(nlohmann::json::parse(dir.read("floors.json")), (nlohmann::json{{"k", 1}}));
        ASSERT_EQ(filesIn(dir.path()), 2u);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename() != "floors.json") {
                EXPECT_EQ(dir.read(entry.path().filename().string()), text);
            }
        }
    }
}

}  // namespace
}  // namespace quellmark
