#include "QuellmarkCore/platform/MachineFacts.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <string_view>

namespace quellmark {
namespace {

using V = OperatingSystemVersion;

TEST(MachineFacts, ParsesVersionTexts) {
    struct Case {
        std::string text;
        std::optional<V> expected;
    };
    const std::vector<Case> cases = {
        {"14.5.2", V{14, 5, 2}},       {"14.5", V{14, 5, 0}},      {"15", V{15, 0, 0}},
        {"10.15.7", V{10, 15, 7}},     {"", std::nullopt},         {"14.", std::nullopt},
        {".5", std::nullopt},          {"14.5.1.1", std::nullopt}, {"14 beta", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseOperatingSystemVersion(c.text), c.expected) << c.text;
    }
}

TEST(MachineFacts, AppleSiliconOnlyWhenTheSettingReadsOne) {
    EXPECT_TRUE(FixedMachineFacts(1, std::nullopt).runsOnAppleSilicon());
    EXPECT_FALSE(FixedMachineFacts(0, std::nullopt).runsOnAppleSilicon());
    EXPECT_FALSE(FixedMachineFacts(std::nullopt, std::nullopt).runsOnAppleSilicon());
}

TEST(MachineFacts, TestsCanPutFactsInPlace) {
    const auto host = MachineFacts::current();
    auto fixed = std::make_shared<FixedMachineFacts>(1, V{14, 5, 0});
    MachineFacts::setCurrentForTesting(fixed);
    EXPECT_EQ(MachineFacts::current(), fixed);
    MachineFacts::setCurrentForTesting(nullptr);
    EXPECT_EQ(MachineFacts::current(), host);
}

TEST(MachineFacts, HostReadsTheProcessorAndTheRootedSystemVersion) {
    testing::TempDir root;
    paths::setRootForTesting(root.path());
    const auto plist = root / "System/Library/CoreServices/SystemVersion.plist";

    EXPECT_EQ(hostMachineFacts()->operatingSystemVersion(), std::nullopt);  // no such file here

    std::filesystem::create_directories(plist.parent_path());
    testing::writePlistFile(
        plist, testing::PlistValue::Dict{{"ProductName", "macOS"}, {"ProductVersion", "14.5"}},
        testing::PlistFormat::binary);
    EXPECT_EQ(hostMachineFacts()->operatingSystemVersion(), (V{14, 5, 0}));

    root.write("System/Library/CoreServices/SystemVersion.plist", "not a property list");
    EXPECT_EQ(hostMachineFacts()->operatingSystemVersion(), std::nullopt);
    paths::setRootForTesting(std::nullopt);

    struct utsname name {};
    ASSERT_EQ(::uname(&name), 0);
    const bool arm = std::string_view(name.machine) == "aarch64";
    EXPECT_EQ(hostMachineFacts()->runsOnAppleSilicon(), arm);
}

}  // namespace
}  // namespace quellmark
