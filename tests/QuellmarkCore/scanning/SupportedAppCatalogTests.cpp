#include "QuellmarkCore/scanning/SupportedAppCatalog.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

SupportedAppCatalog::Entries sampleEntries() {
    SupportedAppCatalog::Entries entries;
    entries.leadingComponentsToDrop["com.example.suite"] = 1;
    entries.lettersOnlyInFileNames.insert("com.example.lettered");
    entries.buildLabels["com.example.labelled"] = "release";
    entries.buildLabels["com.example.unlabelled"] = std::nullopt;
    return entries;
}

TEST(SupportedAppCatalog, ComparableInstalledVersionDropsLeadingComponents) {
    const auto entries = sampleEntries();
    const auto installed = [&](std::string_view id, std::string_view version) {
        return SupportedAppCatalog::comparableInstalledVersion(id, version, entries);
    };
    EXPECT_EQ(installed("com.example.suite", "16.2.1"), "2.1");
    EXPECT_EQ(installed("COM.Example.Suite", "16.2.1"), "2.1");  // identifier in any case
    EXPECT_EQ(installed("com.example.suite", "16.2"), "16.2");   // too few pieces
    EXPECT_EQ(installed("com.example.suite", "16..1"), ".1");    // empty pieces kept
    EXPECT_EQ(installed("com.example.other", "16.2.1"), "16.2.1");
}

TEST(SupportedAppCatalog, ComparablePublishedVersionDropsALetterAfterADigit) {
    const auto entries = sampleEntries();
    const auto published = [&](std::string_view id, std::string_view version) {
        return SupportedAppCatalog::comparablePublishedVersion(id, version, entries);
    };
    EXPECT_EQ(published("com.example.lettered", "2.1a"), "2.1");
    EXPECT_EQ(published("com.example.lettered", " 2.1a "), "2.1");
    EXPECT_EQ(published("com.example.lettered", "2.1A"), "2.1A");
    EXPECT_EQ(published("com.example.lettered", "2.1 beta"), "2.1 beta");
    EXPECT_EQ(published("com.example.other", "2.1a"), "2.1a");
}

TEST(SupportedAppCatalog, IsReadByBuildLabel) {
    const auto entries = sampleEntries();
    EXPECT_TRUE(
        SupportedAppCatalog::isReadByBuildLabel("com.example.labelled", " release\n", entries));
    EXPECT_FALSE(
        SupportedAppCatalog::isReadByBuildLabel("com.example.labelled", "Release", entries));
    EXPECT_FALSE(
        SupportedAppCatalog::isReadByBuildLabel("com.example.unlabelled", "release", entries));
    EXPECT_FALSE(SupportedAppCatalog::isReadByBuildLabel("com.example.other", "release", entries));
}

}  // namespace
}  // namespace quellmark
