#include "QuellmarkCore/platform/UserDefaults.hpp"

#include "QuellmarkCore/support/JsonCoding.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

using json::Json;
using quellmark::testing::TempDir;

TEST(UserDefaults, ValuesSurviveAReopenOfTheFile) {
    TempDir dir;
    const auto file = dir / "support/user-defaults.json";
    {
        auto defaults = UserDefaults::atFile(file);
        defaults->setBool("hasOnboarded", true);
        defaults->setInteger("textSize", -2);
        defaults->setDouble("sidebarWidth", 212.5);
        defaults->setString("displayMode", "dockAndMenuBar");
        defaults->setValue("mainWindowFrame", Json{{"x", 10}, {"y", 20}, {"w", 900}, {"h", 600}});
        defaults->setString("initialSection", "updates");
        defaults->remove("initialSection");
    }
    auto reopened = UserDefaults::atFile(file);
    EXPECT_TRUE(reopened->boolValue("hasOnboarded"));
    EXPECT_EQ(reopened->integerValue("textSize"), -2);
    EXPECT_EQ(reopened->doubleValue("sidebarWidth"), 212.5);
    EXPECT_EQ(reopened->stringValue("displayMode"), "dockAndMenuBar");
    EXPECT_EQ(reopened->value("mainWindowFrame")["w"], 900);
    EXPECT_FALSE(reopened->contains("initialSection"));
    EXPECT_EQ(json::parse(dir.read("support/user-defaults.json"))->size(), 5u);
}

TEST(UserDefaults, TypedReadsFallBackOnAbsentOrOtherTypes) {
    auto defaults = UserDefaults::inMemory();
    defaults->setString("text", "12");
    defaults->setBool("flag", true);
    defaults->setDouble("fraction", 2.75);
    defaults->setValue("huge", Json(18446744073709551615ull));
    defaults->setValue("list", Json::array({1, 2}));

    struct Case {
        const char* key;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        bool hasString;
    };
    const Case cases[] = {
        {"absent", false, -1, -1.0, false},
        {"text", false, -1, -1.0, true},
        {"flag", true, 1, 1.0, false},
        {"fraction", true, 2, 2.75, false},
        {"huge", true, -1, 18446744073709551615.0, false},
        {"list", false, -1, -1.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaults->boolValue(c.key, false), c.asBool) << c.key;
        EXPECT_EQ(defaults->integerValue(c.key, -1), c.asInteger) << c.key;
        EXPECT_EQ(defaults->doubleValue(c.key, -1.0), c.asDouble) << c.key;
        EXPECT_EQ(defaults->stringValue(c.key).has_value(), c.hasString) << c.key;
    }
    EXPECT_FALSE(defaults->file().has_value());
}

TEST(UserDefaults, SignalsOnlyRealChangesOfTheObservedKey) {
    auto defaults = UserDefaults::inMemory();
    int sizeChanges = 0;
    auto connection = defaults->changed("textSize").connect([&] {
        ++sizeChanges;
        // Observers read the new value, and may read the store again without deadlock.
        EXPECT_EQ(defaults->contains("textSize"), sizeChanges == 1);
    });

    defaults->setInteger("textSize", 1);       // changed
    defaults->setInteger("textSize", 1);       // same value: quiet
    defaults->setBool("groupBySource", true);  // another key: quiet
    defaults->remove("textSize");              // changed
    defaults->remove("textSize");              // already absent: quiet
    EXPECT_EQ(sizeChanges, 2);
}

TEST(UserDefaults, AnUnreadableFileIsMovedAsideNotOverwritten) {
    for (const std::string contents : {"{ not json", "[1, 2, 3]"}) {
        TempDir dir;
        const auto file = dir.write("user-defaults.json", contents);
        auto defaults = UserDefaults::atFile(file);
        EXPECT_FALSE(defaults->contains("hasOnboarded")) << contents;
        defaults->setBool("hasOnboarded", true);

        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with("user-defaults.json.unreadable-")) {
                aside.push_back(entry.path());
            }
        }
        ASSERT_EQ(aside.size(), 1u) << contents;
        EXPECT_EQ(dir.read(aside[0].filename().string()), contents);
        EXPECT_TRUE(UserDefaults::atFile(file)->boolValue("hasOnboarded")) << contents;
    }
}

TEST(UserDefaults, AFailedWriteKeepsTheValueForThisRun) {
    TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    auto defaults = UserDefaults::atFile(dir / "blocker/user-defaults.json");
    EXPECT_NO_THROW(defaults->setString("displayMode", "menuBarOnly"));
    EXPECT_EQ(defaults->stringValue("displayMode"), "menuBarOnly");
}

// Writers on several threads: every change reaches the file, none is lost to another's write.
TEST(UserDefaults, ConcurrentChangesAreAllWritten) {
    TempDir dir;
    const auto file = dir / "user-defaults.json";
    {
        auto defaults = UserDefaults::atFile(file);
        std::vector<std::jthread> writers;
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&defaults, t] {
                for (int i = 0; i < 25; ++i) {
                    defaults->setInteger("key" + std::to_string(t) + "-" + std::to_string(i), i);
                }
            });
        }
    }
    auto reopened = UserDefaults::atFile(file);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 25; ++i) {
            EXPECT_EQ(
                reopened->integerValue("key" + std::to_string(t) + "-" + std::to_string(i), -1), i);
        }
    }
}

}  // namespace
}  // namespace quellmark
