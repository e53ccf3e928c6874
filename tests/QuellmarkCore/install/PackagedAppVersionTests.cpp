// The "bundle" elements of a package document, read by a parser that never expands an entity
// into anything and never opens a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/install/PackagedAppVersion.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

std::optional<std::vector<PackagedAppVersion::Attributes>> packageBundles(const std::string& xml) {
    auto elements =
        PackagedAppVersion::bundleElements(std::vector<std::uint8_t>(xml.begin(), xml.end()));
    if (!elements) {
        return std::nullopt;
    }
    return elements->found;
}

TEST(PackagedAppVersionDocument, ReadsOnlyTheAttributesOfBundleElements) {
    const auto found =
        packageBundles(R"(<pkg-info><bundle id="a" CFBundleVersion="1"><bundle id="b"/></bundle>)"
                       R"(<other id="c"/><x:bundle xmlns:x="urn:x" id="d"/></pkg-info>)");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<PackagedAppVersion::Attributes>{
                          {{"id", "a"}, {"CFBundleVersion", "1"}}, {{"id", "b"}}}));
    EXPECT_FALSE(packageBundles("<pkg-info><bundle id='a'>"));
    EXPECT_FALSE(packageBundles(""));
    EXPECT_EQ(packageBundles("<pkg-info/>"), std::vector<PackagedAppVersion::Attributes>{});
}

TEST(PackagedAppVersionDocument, DeclaredEntitiesExpandToNothing) {
    testing::TempDir dir;
    const auto secret = dir.write("secret", "9.9");
    // An external entity naming a local file, one inside an attribute value through an internal
    // entity, and a nested expansion that would grow without bound.
    const std::string hostile =
        "<!DOCTYPE pkg-info [\n"
        "  <!ENTITY file SYSTEM \"file://" +
        secret.string() +
        "\">\n"
        "  <!ENTITY v \"7.7\">\n"
        "  <!ENTITY a \"&v;&v;&v;&v;&v;&v;&v;&v;&v;&v;\">\n"
        "  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
        "]>\n"
        "<pkg-info>&file;&b;<bundle id=\"x\" CFBundleShortVersionString=\"2.1&v;\" "
        "CFBundleVersion=\"&amp;210\"/></pkg-info>";
    const auto found = packageBundles(hostile);
    ASSERT_TRUE(found);
    EXPECT_EQ(
        *found,
        (std::vector<PackagedAppVersion::Attributes>{
            {{"id", "x"}, {"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "&210"}}}));
}

}  // namespace
}  // namespace quellmark
