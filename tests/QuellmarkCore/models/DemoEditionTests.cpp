// Demo editions and all-zero placeholder versions.
#include "QuellmarkCore/models/DemoEdition.hpp"
#include "QuellmarkCore/models/PlaceholderVersion.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

// Just enough of a URL and a channel to show the record form of the demo rule.
struct FakeUrl {
    std::string name;
    std::string lastPathComponent() const { return name; }
};
enum class Channel { sparkle, homebrew };
struct DemoRelease {
    std::string latestVersion;
    std::optional<FakeUrl> downloadURL;
};

struct InstalledCopy {
    std::string shortVersion;
    std::string buildVersion;
    std::optional<std::string> homebrewToken;
    std::optional<std::string> homebrewVersion;
};

TEST(DemoEdition, NamesDemoInVersionsAndFileNames) {
    struct Case {
        std::string text;
        bool version, fileName;
    };
    const std::vector<Case> cases = {
        {"2.1 Demo", true, true},         {"2.1-TRIAL", true, true},
        {"Evaluation 3", true, true},     {"Demo", true, true},
        {"2.1 eval", true, true},         {"2.1demo", false, true},  // a digit before it
        {"3.0b2trial", false, true},      {"Demonstration 1.0", false, false},
        {"App-Demo.dmg", true, true},     {"app_trial_2.zip", true, true},
        {"AppDemo.dmg", false, false},    {"2.1", false, false},
        {"\u00E9demo 1.0", false, false},  // one word "édemo"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DemoEdition::namesDemo(c.text), c.version) << c.text;
        EXPECT_EQ(DemoEdition::namesDemoInFileName(c.text), c.fileName) << c.text;
    }
}

TEST(DemoEdition, IsDemoReadsTheDownloadOnlyOnHomebrew) {
    const DemoRelease trialDownload{"4.0", FakeUrl{"App-Trial-4.0.zip"}};
    EXPECT_TRUE(DemoEdition::isDemo(trialDownload, Channel::homebrew));
    EXPECT_FALSE(DemoEdition::isDemo(trialDownload, Channel::sparkle));
    EXPECT_FALSE(DemoEdition::isDemo(DemoRelease{"4.0", std::nullopt}, Channel::homebrew));
    EXPECT_TRUE(DemoEdition::isDemo(DemoRelease{"4.0 Demo", std::nullopt}, Channel::sparkle));
}

TEST(DemoEdition, WithoutEdition) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2.1 Demo", "2.1"},
        {"2.1-trial", "2.1"},
        {"Demo 2.1", "2.1"},
        {"2.1 Eval Edition", "2.1 Edition"},
        {"3.0b2demo", "3.0b2demo"},
        {"2.1_DEMO", "2.1"},
        {"2.1 (Demo)", "2.1 ()"},
        {"Demo", ""},
        {"2.1", "2.1"},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(DemoEdition::withoutEdition(version), expected) << version;
    }
}

TEST(PlaceholderVersion, IsAllZeros) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0", true},   {"0.0", true}, {" 00.000 ", true}, {"0.0\n", true}, {"", false},
        {"0.", false}, {".0", false}, {"0..0", false},    {"0.0a", false}, {"0.0.1", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PlaceholderVersion::isAllZeros(text), expected) << "'" << text << "'";
    }
}

TEST(PlaceholderVersion, StatesNoReleaseUnlessHomebrewRecordedOne) {
    struct Case {
        InstalledCopy copy;
        bool statesNoRelease;
        std::optional<std::string> record;
        bool comparesNothing;
    };
    const std::vector<Case> cases = {
        {{"0.0.0", "", std::nullopt, std::nullopt}, true, std::nullopt, true},
        {{"0.0.0", " 0 ", std::nullopt, std::nullopt}, true, std::nullopt, true},
        {{"0.0.0", "1234", std::nullopt, std::nullopt}, false, std::nullopt, false},
        {{"1.0", "", std::nullopt, std::nullopt}, false, std::nullopt, false},
        {{"0", "", "nightly-app", "2.3.1,990"}, true, "2.3.1,990", false},
        {{"0", "", "nightly-app", " 2.3.1\n"}, true, "2.3.1", false},
        {{"0", "", "nightly-app", "0.0,990"}, true, std::nullopt, true},
        {{"0", "", "nightly-app", "latest"}, true, std::nullopt, true},  // not comparable
        {{"0", "", std::nullopt, "2.3.1"}, true, std::nullopt, true},    // no token
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy.shortVersion + " (" + c.copy.buildVersion + ") homebrew " +
                     c.copy.homebrewVersion.value_or("-"));
        EXPECT_EQ(PlaceholderVersion::statesNoRelease(c.copy), c.statesNoRelease);
        EXPECT_EQ(PlaceholderVersion::homebrewRecord(c.copy), c.record);
        EXPECT_EQ(PlaceholderVersion::comparesNothing(c.copy), c.comparesNothing);
    }
}

TEST(PlaceholderVersion, ExplainerNamesTheAppAndItsVersion) {
    EXPECT_EQ(PlaceholderVersion::explainer("Nightly {1}", "0.0.0"),
              "This copy of Nightly {1} reports 0.0.0 as its version, which names no release. "
              "That is usual for a nightly or development build. Quellmark cannot tell whether a "
              "published release is newer or older than it, so it offers none.");
}

}  // namespace
}  // namespace quellmark
