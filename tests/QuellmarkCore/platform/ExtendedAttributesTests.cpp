#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "QuellmarkCore/platform/ExtendedAttributes.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::TempDir;

TEST(ExtendedAttributes, NamesListsTheItemsOwnAttributesInMacForm) {
    TempDir dir;
    const auto item = dir.write("App.app/Contents/Info.plist", "x").parent_path().parent_path();
    const auto none = xattr::names(item);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    ASSERT_TRUE(xattr::set(item, "com.apple.metadata:kMDItemWhereFroms", "a"));
    ASSERT_TRUE(xattr::set(item, "com.apple.quarantine", ""));
    auto listed = xattr::names(item);
    ASSERT_TRUE(listed);
    std::sort(listed->begin(), listed->end());
    EXPECT_EQ(*listed, (std::vector<std::string>{"com.apple.metadata:kMDItemWhereFroms",
                                                 "com.apple.quarantine"}));

    // A link is listed as itself, never as what it points to.
    std::filesystem::create_symlink(item, dir / "Link.app");
    const auto ofLink = xattr::names(dir / "Link.app");
    ASSERT_TRUE(ofLink);
    EXPECT_TRUE(ofLink->empty());

    EXPECT_FALSE(xattr::names(dir / "Missing.app"));
}

TEST(ExtendedAttributes, NamesReadsALongListWhole) {
    TempDir dir;
    const auto item = dir.write("file", "x");
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) {  // names of more than the first buffer holds
        expected.push_back("com.example.a-rather-long-attribute-name-to-fill-the-list." +
                           std::to_string(100 + i));
        ASSERT_TRUE(xattr::set(item, expected.back(), "v"));
    }
    auto listed = xattr::names(item);
    ASSERT_TRUE(listed);
    std::sort(listed->begin(), listed->end());
    EXPECT_EQ(*listed, expected);
}

}  // namespace
}  // namespace quellmark
