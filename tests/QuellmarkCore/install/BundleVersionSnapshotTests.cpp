// The version pair a bundle states and the rule that refuses a download going backwards.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/BundleVersionSnapshot.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::BundleBuilder;
using testing::TempDir;

TEST(BundleVersionSnapshotRead, TakesTextVersionsOnlyFromAnyPlistFormat) {
    TempDir dir;
    const auto xml = BundleBuilder("Xml")
                         .set("CFBundleShortVersionString", "2.1")
                         .set("CFBundleVersion", "210")
                         .build(dir.path());
    EXPECT_EQ(BundleVersionSnapshot::read(xml), (BundleVersionSnapshot{"2.1", "210"}));

    const auto binary = BundleBuilder("Binary")
                            .format(testing::PlistFormat::binary)
                            .set("CFBundleShortVersionString", "3.0")
                            .set("CFBundleVersion", 300)
                            .build(dir.path());
    EXPECT_EQ(BundleVersionSnapshot::read(binary), (BundleVersionSnapshot{"3.0", ""}));

    const auto bare = BundleBuilder("Bare").withoutInfo().build(dir.path());
    EXPECT_EQ(BundleVersionSnapshot::read(bare), std::nullopt);
    const auto broken = BundleBuilder("Broken").withoutInfo().file("Contents/Info.plist", "<plist")
                            .build(dir.path());
    EXPECT_EQ(BundleVersionSnapshot::read(broken), std::nullopt);
    EXPECT_EQ(BundleVersionSnapshot::read(dir / "Missing.app"), std::nullopt);
}

TEST(BundleVersionSnapshotJson, BothKeysRequired) {
    const BundleVersionSnapshot snapshot{"1.2 (345)", ""};
    const nlohmann::json j = snapshot;
    EXPECT_EQ(j, (nlohmann::json{{"marketing", "1.2 (345)"}, {"build", ""}}));
    EXPECT_EQ(j.get<BundleVersionSnapshot>(), snapshot);
    EXPECT_THROW((nlohmann::json{{"marketing", "1"}}.get<BundleVersionSnapshot>()),
                 JsonDecodeError);
    EXPECT_THROW((nlohmann::json{{"marketing", "1"}, {"build", 2}}.get<BundleVersionSnapshot>()),
                 JsonDecodeError);
}

TEST(PayloadVersionPolicyRefusal, FollowsTheTable) {
    struct Row {
        BundleVersionSnapshot incoming;
        BundleVersionSnapshot installed;
        bool sparkleBuild;
        std::optional<std::string> expected;
    };
    const auto version = PayloadVersionPolicy::olderVersion;
    const auto build = PayloadVersionPolicy::olderBuild;
    const std::vector<Row> rows = {
        {{"2.0", "1"}, {"2.1", "1"}, false, version("2.0", "2.1")},
        {{"2.2", "1"}, {"2.1", "9"}, false, std::nullopt},
        {{"2.0", "120"}, {"2.0", "130"}, false, build("120", "130")},
        {{"2.0", "140"}, {"2.0", "130"}, false, std::nullopt},
        {{"2.0", "130"}, {"2.0", "130"}, false, std::nullopt},
        // Builds written in the marketing texts settle equal versions.
        {{"1.2 (344)", "7"}, {"1.2 (345)", "7"}, false, build("344", "345")},
        {{"1.2 (344)", ""}, {"1.2 (345)", ""}, false, build("344", "345")},
        {{"1.2 (346)", ""}, {"1.2 (345)", ""}, false, std::nullopt},
        // The whole marketing texts go into the version sentence.
        {{"1.1 (900)", ""}, {"1.2 (345)", ""}, false, version("1.1 (900)", "1.2 (345)")},
        // Texts that cannot be ordered never refuse.
        {{"nightly", "5"}, {"nightly", "5"}, false, std::nullopt},
        {{"nightly", "1"}, {"weekly", "5"}, false, std::nullopt},
        {{"nightly", "1"}, {"nightly", "5"}, false, build("1", "5")},
        {{"2.0", ""}, {"2.0", "130"}, false, std::nullopt},
        // A Sparkle build behind refuses even when the marketing version is higher.
        {{"3.0", "100"}, {"2.0", "200"}, true, build("100", "200")},
        {{"3.0", "100"}, {"2.0", "200"}, false, std::nullopt},
        // Builds of different shapes do not count as a Sparkle order.
        {{"3.0", "99"}, {"2.0", "2000"}, true, std::nullopt},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(PayloadVersionPolicy::refusal(rows[i].incoming, rows[i].installed,
                                                rows[i].sparkleBuild),
                  rows[i].expected)
            << "row " << i;
    }
    EXPECT_EQ(version("2.0", "2.1"),
              "the download contains an older version (2.0) than installed (2.1)");
    EXPECT_EQ(build("120", "130"),
              "the download contains an older build (120) than installed (130)");
}

TEST(PayloadVersionPolicyInstalledBuild, OnlyTheSameBuildWhileANewerIsOffered) {
    const BundleVersionSnapshot installed{"5.1", "5100"};
    EXPECT_TRUE(PayloadVersionPolicy::namesTheInstalledBuild(installed, installed, "Version 5.2"));
    EXPECT_FALSE(PayloadVersionPolicy::namesTheInstalledBuild(installed, installed, "5.1"));
    EXPECT_FALSE(PayloadVersionPolicy::namesTheInstalledBuild(installed, installed, "beta"));
    EXPECT_FALSE(PayloadVersionPolicy::namesTheInstalledBuild({"5.1", ""}, {"5.1", ""}, "5.2"));
    EXPECT_FALSE(PayloadVersionPolicy::namesTheInstalledBuild({"5.1", "5101"}, installed, "5.2"));

    for (const auto& [text, numbers] : std::vector<std::pair<std::string, std::string>>{
             {"Version 2.5.1 (beta)", "2.5.1"},
             {"R2.", "2"},
             {"beta", ""},
             {" \t.3.4. ", "3.4"},
             {"v2\xc3\xa9", "2"},
         }) {
        EXPECT_EQ(PayloadVersionPolicy::leadingNumbers(text), numbers) << text;
    }
}

}  // namespace
}  // namespace quellmark
