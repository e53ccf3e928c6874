#include "QuellmarkCore/sources/sparkle/AppcastItem.hpp"

#include "tests/QuellmarkCore/sources/sparkle/Printing.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using Strings = std::vector<std::string>;

AppcastEnclosure enclosureAt(std::optional<std::string_view> address) {
    AppcastEnclosure enclosure;
    if (address) {
        enclosure.downloadURL = Url::parse(*address);
    }
    return enclosure;
}

TEST(AppcastItem, InformationOnly) {
    const Url page = *Url::parse("https://vendor.example/upgrade");
    struct Case {
        const char* name;
        bool hasEnclosure;
        bool hasLink;
        std::optional<Strings> informational;
        std::optional<std::string> build;
        bool expected;
    } cases[] = {
        {"page and no download, no marker", false, true, std::nullopt, "1", true},
        {"page and no download, marker says other build", false, true, Strings{"9"}, "1", true},
        {"no page, no download, no marker", false, false, std::nullopt, "1", false},
        {"download, no marker", true, false, std::nullopt, "1", false},
        {"empty marker: every build", true, false, Strings{}, "1", true},
        {"empty marker, absent build", true, false, Strings{}, std::nullopt, true},
        {"entries and absent build", true, false, Strings{"1.0"}, std::nullopt, true},
        {"entries and blank build", true, false, Strings{"1.0"}, " \t", true},
        {"trailing space is trimmed", true, false, Strings{"1.9"}, "1.9 ", true},
        {"trailing line break is not", true, false, Strings{"1.9"}, "1.9\n", false},
        {"below 2.0 for 1.9", true, false, Strings{"<2.0"}, "1.9", true},
        {"below 2.0 for 2.0", true, false, Strings{"<2.0"}, "2.0", false},
        {"below 2.0 for 2.1", true, false, Strings{"<2.0"}, "2.1", false},
        {"exact entry matches only itself", true, false, Strings{"1.9"}, "1.10", false},
        {"second entry matches", true, false, Strings{"3", "<2.0"}, "1.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppcastItem item;
        if (c.hasEnclosure) {
            item.enclosures.push_back(enclosureAt("https://vendor.example/a.zip"));
        }
        if (c.hasLink) {
            item.link = page;
        }
        item.informationalUpdateVersions = c.informational;
        EXPECT_EQ(item.isInformationOnly(c.build), c.expected);
    }
}

TEST(AppcastItem, DerivedMembersComeFromTheFirstEnclosureOnly) {
    AppcastItem item;
    EXPECT_EQ(item.downloadURL(), std::nullopt);
    EXPECT_EQ(item.fileSizeBytes(), std::nullopt);

    AppcastEnclosure second = enclosureAt("https://vendor.example/b.zip");
    second.edSignature = "sig";
    second.fileSizeBytes = 10;
    item.enclosures = {enclosureAt(std::nullopt), second};
    EXPECT_EQ(item.downloadURL(), std::nullopt);
    EXPECT_EQ(item.edSignature(), std::nullopt);
    EXPECT_EQ(item.fileSizeBytes(), std::nullopt);

    std::swap(item.enclosures[0], item.enclosures[1]);
    EXPECT_EQ(item.downloadURL(), Url::parse("https://vendor.example/b.zip"));
    EXPECT_EQ(item.edSignature(), "sig");
    EXPECT_EQ(item.fileSizeBytes(), 10);
}

TEST(AppcastItem, EqualityReachesIntoEnclosures) {
    AppcastItem a;
    a.version = "1";
    a.enclosures = {enclosureAt("https://vendor.example/a.zip")};
    AppcastItem b = a;
    EXPECT_EQ(a, b);
    b.enclosures[0].sha256 = "00ff";
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quellmark
