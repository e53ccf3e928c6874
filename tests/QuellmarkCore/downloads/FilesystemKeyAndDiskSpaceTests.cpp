// The file-name key of an identifier, and the free space of a real volume.

#include "QuellmarkCore/downloads/DiskSpace.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

TEST(FilesystemKeyTests, KeepsAReadableBoundedPartAndTheIdentifiersDigest) {
    struct Case {
        std::string identifier;
        std::string key;
    };
    const Case cases[] = {
        {"com.example.App", "com.example.App-3aface1b632b8021"},
        {"com.example.My App!", "com.example.My-App-93c342741ef5040d"},
        {"...", "app-ab5df625bc76dbd4"},
        {"", "app-e3b0c44298fc1c14"},
        {"a b", "a-b-c8687a08aa5d6ed2"},
        {"a/b", "a-b-c14cddc033f64b9d"},
        {"A", "A-559aead08264d579"},
        {"a", "a-ca978112ca1bbdca"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilesystemKey::component(c.identifier), c.key) << c.identifier;
    }
}

TEST(FilesystemKeyTests, OnlyLettersMarksDigitsAndThreeMarksStayWithinFortyEightScalars) {
    const std::string sixty(60, 'x');
    const auto key = FilesystemKey::component(sixty);
    EXPECT_EQ(key.substr(0, key.size() - 17), std::string(48, 'x'));

    // Letters, marks and digits of any script stay; an emoji, ":" and "/" become "-".
    const auto accented = FilesystemKey::component("caf\u00e9.e\u0301\u0663");
    EXPECT_EQ(accented.substr(0, accented.size() - 17), "caf\u00e9.e\u0301\u0663");
    const auto emoji = FilesystemKey::component("a\U0001F600b:c/d_e");
    EXPECT_EQ(emoji.substr(0, emoji.size() - 17), "a-b-c-d_e");

    // Trimming happens after the cut: a cut that ends in "-" loses it.
    const auto cut = FilesystemKey::component(std::string(47, 'y') + " tail");
    EXPECT_EQ(cut.substr(0, cut.size() - 17), std::string(47, 'y'));
    for (const std::string id : {"-.lead", "trail.-", " /:", "..a..", "x:y"}) {
        const auto readable = FilesystemKey::component(id);
        const auto part = readable.substr(0, readable.size() - 17);
        EXPECT_EQ(part.find_first_of("/:"), std::string::npos) << id;
        EXPECT_NE(part.front(), '.') << id;
        EXPECT_NE(part.back(), '-') << id;
    }
}

TEST(DiskSpaceTests, AnExistingVolumeAnswersAndAMissingPlaceDoesNot) {
    testing::TempDir dir;
    const auto available = DiskSpace::system()->availableBytes(dir.path());
    ASSERT_TRUE(available);
    EXPECT_GT(*available, 0);
    EXPECT_EQ(DiskSpace::system()->availableBytes(dir / "not" / "there"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
