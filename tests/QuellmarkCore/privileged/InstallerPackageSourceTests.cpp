#include "QuellmarkCore/privileged/InstallerPackageSource.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

TEST(InstallerPackageSource, OneRuleDecidesTheFolderTheOfferAndTheAddress) {
    struct Case {
        std::optional<std::string> value;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"https://downloads.example.com/installer/", true},
        {"HTTPS://downloads.example.com/installer/", true},
        {"https://downloads.example.com/installer", false},  // no trailing "/"
        {"http://downloads.example.com/installer/", false},
        {"https:///installer/", false},  // empty host
        {"https://downloads.example.com/installer/?token=1/", false},
        {"https://downloads.example.com/installer/#top/", false},
        {"not a url/", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        const auto value =
            c.value ? std::optional<std::string_view>(*c.value) : std::optional<std::string_view>();
        EXPECT_EQ(installer_package::releaseFolder(value).has_value(), c.usable);
        EXPECT_EQ(installer_package::canDownload("1.4.0", value), c.usable);
        EXPECT_FALSE(installer_package::canDownload(std::nullopt, value));
    }
}

TEST(InstallerPackageSource, AddressIsTheFolderAndThePackageName) {
    EXPECT_EQ(installer_package::packageName("1.4.0"), "Quellmark-Installer-1.4.0.pkg");
    const auto folder = installer_package::releaseFolder("https://Downloads.Example.com/q/i/");
    ASSERT_TRUE(folder.has_value());
    const auto address = installer_package::downloadURL(*folder, "1.4.0");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->string(), "https://downloads.example.com/q/i/Quellmark-Installer-1.4.0.pkg");
    EXPECT_FALSE(installer_package::downloadURL(*folder, "").has_value());
    EXPECT_FALSE(installer_package::downloadURL(*folder, "../1.4").has_value());
    EXPECT_FALSE(installer_package::canDownload("a/b", "https://downloads.example.com/q/"));
    const auto withQuery = Url::parse("https://downloads.example.com/q/?x=1");
    ASSERT_TRUE(withQuery.has_value());
    EXPECT_FALSE(installer_package::downloadURL(*withQuery, "1.4.0").has_value());
}

}  // namespace
}  // namespace quellmark
