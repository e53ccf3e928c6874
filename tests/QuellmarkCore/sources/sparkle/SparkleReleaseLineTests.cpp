#include "QuellmarkCore/sources/sparkle/SparkleReleaseLine.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

AppcastItem item(std::string shortVersion, std::optional<std::string> channel = std::nullopt) {
    AppcastItem result;
    result.version = shortVersion;
    result.shortVersionString = std::move(shortVersion);
    result.channel = std::move(channel);
    return result;
}

TEST(SparkleReleaseLineTest, FindsTheOnePlainLineOfTheInstalledMajorVersion) {
    const std::vector<AppcastItem> defaultLine{item("4.9"), item("4.10")};
    auto with = [&](std::vector<AppcastItem> more) {
        auto items = defaultLine;
        items.insert(items.end(), more.begin(), more.end());
        return items;
    };
    const struct {
        const char* name;
        std::vector<AppcastItem> items;
        std::optional<std::string> installed;
        std::optional<std::string> expected;
    } rows[] = {
        {"one named line", with({item("5.1", "Pro"), item("5.2", " pro\n")}), "5.2", "pro"},
        {"installed trimmed", with({item("5.1", "pro")}), " 5.2\t", "pro"},
        {"default line as new", with({item("5.3"), item("5.1", "pro")}), "5.2", std::nullopt},
        {"stable counts as default", with({item("5.3", "Stable"), item("5.1", "pro")}), "5.2",
         std::nullopt},
        {"two lines", with({item("5.1", "pro"), item("5.0", "max")}), "5.2", std::nullopt},
        {"a prerelease line", with({item("5.1", "public-beta")}), "5.2", std::nullopt},
        {"prerelease line beside a plain one", with({item("5.1", "beta"), item("5.1", "pro")}),
         "5.2", "pro"},
        {"prerelease versions only", with({item("5.1b2", "pro")}), "5.2", std::nullopt},
        {"another major", with({item("6.0", "pro")}), "5.2", std::nullopt},
        {"every item named", {item("5.1", "pro")}, "5.2", std::nullopt},
        {"installed prerelease", with({item("5.1", "pro")}), "5.2 beta", std::nullopt},
        {"no installed version", with({item("5.1", "pro")}), std::nullopt, std::nullopt},
        {"default item without a version",
         {item("unknown"), item("5.1", "pro")},
         "5.2",
         std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SparkleReleaseLine::channel(row.items, row.installed), row.expected) << row.name;
    }
}

TEST(SparkleReleaseLineTest, NamesTrimLowerCaseAndLeaveOutStable) {
    EXPECT_EQ(SparkleReleaseLine::name(item("1", "  Nightly \n")), "nightly");
    EXPECT_EQ(SparkleReleaseLine::name(item("1", " ")), std::nullopt);
    EXPECT_EQ(SparkleReleaseLine::name(item("1", "STABLE")), std::nullopt);
}

}  // namespace
}  // namespace quellmark
