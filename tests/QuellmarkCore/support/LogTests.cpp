#include "QuellmarkCore/support/Log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellmark {
namespace {

struct Captured {
    std::string category;
    LogLevel level;
    std::string message;
};

TEST(Log, CategoriesFormatAndReachTheSink) {
    std::vector<Captured> seen;
    Log::setSink([&](const std::string& c, LogLevel l, const std::string& m) {
        seen.push_back({c, l, m});
    });
    Log::engine().info("custom icon kept on {}", "/Applications/A.app");
    Log::category("homebrew").error("brew exited with {}", 2);
    Log::security().notice("token {}", privateValue("secret"));
    Log::setSink({});

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].category, "engine");
    EXPECT_EQ(seen[0].level, LogLevel::info);
    EXPECT_EQ(seen[0].message, "custom icon kept on /Applications/A.app");
    EXPECT_EQ(seen[1].category, "homebrew");
    EXPECT_EQ(seen[1].message, "brew exited with 2");
    EXPECT_EQ(seen[2].message, "token <private>");
    EXPECT_EQ(&Log::category("engine"), &Log::engine());
}

}  // namespace
}  // namespace quellmark
