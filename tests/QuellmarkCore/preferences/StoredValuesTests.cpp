#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "QuellmarkCore/preferences/ManualSourceOverride.hpp"
#include "QuellmarkCore/preferences/StoredValues.hpp"
#include "QuellmarkCore/preferences/StringEnumCoding.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {
namespace {

using nlohmann::json;

TEST(StoredValues, OptionalFieldsAreLeftOutAndReadBackAbsent) {
    const auto hold = json::object().get<UpdateHold>();
    EXPECT_TRUE(hold.isEmpty());
    EXPECT_EQ(json(hold), json::object());
    EXPECT_FALSE((UpdateHold{std::nullopt, dates::fromSecondsSinceReferenceDate(0)}.isEmpty()));

    const auto pin = json::parse(R"({"version":" 2.0 ","scope":"line"})").get<VersionPin>();
    EXPECT_EQ(pin, (VersionPin{" 2.0 ", VersionPin::Scope::line, std::nullopt, std::nullopt}));
    EXPECT_EQ(json(pin), json::parse(R"({"version":" 2.0 ","scope":"line"})"));

    const auto release = json::parse(R"({"version":"3","build":"  "})").get<SatisfiedRelease>();
    EXPECT_EQ(release.build, "  ");
    EXPECT_FALSE(json(SatisfiedRelease{"3", std::nullopt}).contains("build"));

    const auto failure = json::parse(R"({"version":"4","at":10.5})").get<AutomaticRunFailure>();
    EXPECT_EQ(failure.build, std::nullopt);
    EXPECT_EQ(failure.at, dates::fromSecondsSinceReferenceDate(10.5));
    EXPECT_EQ(json(failure).get<AutomaticRunFailure>(), failure);
}

TEST(StoredValues, RequiredKeysAndUnknownRawValuesFailTheDecoding) {
    for (const char* text : {R"({"version":"1","scope":"major"})", R"({"scope":"exact"})",
                             R"({"version":"4"})", R"({"build":"1"})", R"("text")"}) {
        SCOPED_TRACE(text);
        const auto document = json::parse(text);
        EXPECT_ANY_THROW(document.get<VersionPin>());
        EXPECT_ANY_THROW(document.get<AutomaticRunFailure>());
    }
    EXPECT_EQ(fromRawValue<NotificationCadence>("daily"), std::nullopt);
    EXPECT_EQ(fromRawValue<NotificationCadence>("weekly"), NotificationCadence::weekly);
}

TEST(StoredValues, HomebrewDeclineKeepsItsFields) {
    const HomebrewUpgradeDecline decline{"firefox", "firefox", "120.0", "119.0", std::nullopt,
                                         dates::fromSecondsSinceReferenceDate(100)};
    const json written = decline;
    EXPECT_FALSE(written.contains("bundleBuild"));
    EXPECT_EQ(written.get<HomebrewUpgradeDecline>(), decline);
}

struct OverrideCase {
    const char* typed;
    ManualSourceKind kind;
    const char* stored;
    bool valid;
};

TEST(ManualSourceOverrideTest, LocationsAreNormalisedAndJudged) {
    const std::string owner100(100, 'o');
    const std::string owner101(101, 'o');
    const std::string at100 = owner100 + "/repo";
    const std::string at101 = owner101 + "/repo";
    const OverrideCase cases[] = {
        {"  https://WWW.GitHub.com/Owner/Repo.git/ ", ManualSourceKind::github, "Owner/Repo", true},
        {"owner/repo", ManualSourceKind::github, "owner/repo", true},
        {"owner/repo.git", ManualSourceKind::github, "owner/repo", true},
        {"a/b/c", ManualSourceKind::github, "a/b/c", false},
        {"https://github.com/owner", ManualSourceKind::github, "https://github.com/owner", false},
        {"https://github.com/o/r/releases/tag/v1", ManualSourceKind::github, "o/r", true},
        {at100.c_str(), ManualSourceKind::github, at100.c_str(), true},
        {at101.c_str(), ManualSourceKind::github, at101.c_str(), false},
        // Dot-only names would step out of the repository path.
        {"../repo", ManualSourceKind::github, "../repo", false},
        {"owner/..", ManualSourceKind::github, "owner/..", false},
        {"owner/.", ManualSourceKind::github, "owner/.", false},
        {"owner/.hidden", ManualSourceKind::github, "owner/.hidden", true},
        {" https://example.com/feed.xml\n", ManualSourceKind::sparkle,
         "https://example.com/feed.xml", true},
        {"https://github.com/owner/repo", ManualSourceKind::sparkle,
         "https://github.com/owner/repo", false},
        {"https://github.com/owner/repo/appcast.xml", ManualSourceKind::sparkle,
         "https://github.com/owner/repo/appcast.xml", true},
        {"http://example.com/feed.xml", ManualSourceKind::sparkle, "http://example.com/feed.xml",
         false},
        {"https://user@example.com/feed.xml", ManualSourceKind::sparkle,
         "https://user@example.com/feed.xml", false},
        {"https://user:secret@example.com/feed.xml", ManualSourceKind::sparkle,
         "https://user:secret@example.com/feed.xml", false},
        {"feed.xml", ManualSourceKind::sparkle, "feed.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ManualSourceOverride source(" com.example.app ", c.kind, c.typed);
        EXPECT_EQ(source.bundleID, "com.example.app");
        EXPECT_EQ(source.location, c.stored);
        EXPECT_EQ(source.isValid(), c.valid);
    }
}

TEST(ManualSourceOverrideTest, BundleIdentifierLengthAndJsonForm) {
    EXPECT_FALSE(ManualSourceOverride("   ", ManualSourceKind::github, "o/r").isValid());
    EXPECT_TRUE(ManualSourceOverride(std::string(255, 'a'), ManualSourceKind::github, "o/r")
                    .isValid());
    EXPECT_FALSE(ManualSourceOverride(std::string(256, 'a'), ManualSourceKind::github, "o/r")
                     .isValid());

    const auto read = json::parse(
        R"({"bundleID":" id ","kind":"github","location":"https://github.com/o/r.git"})");
    const auto source = read.get<ManualSourceOverride>();
    EXPECT_EQ(source, ManualSourceOverride("id", ManualSourceKind::github, "o/r"));
    EXPECT_EQ(json(source).dump(), R"({"bundleID":"id","kind":"github","location":"o/r"})");
    EXPECT_ANY_THROW(json::parse(R"({"bundleID":"id","kind":"svn","location":"x"})")
                         .get<ManualSourceOverride>());
    EXPECT_EQ(displayName(ManualSourceKind::sparkle), "Sparkle appcast");
}

TEST(KnownAttentionTest, JsonFormAndVersionMatch) {
    const auto known =
        json::parse(R"({"attention":"needsVendorInstaller","version":"2.0"})").get<KnownAttention>();
    EXPECT_EQ(known, (KnownAttention{UpdateAttention::needsVendorInstaller, "2.0", false,
                                     std::nullopt}));
    EXPECT_TRUE(known.applies("2.0"));
    EXPECT_FALSE(known.applies("2.0.0"));
    EXPECT_EQ(json(known).dump(),
              R"({"attention":"needsVendorInstaller","openedInstaller":false,"version":"2.0"})");
    EXPECT_ANY_THROW(json::parse(R"({"attention":"other","version":"1"})").get<KnownAttention>());
    EXPECT_ANY_THROW(json::parse(R"({"attention":"needsPassword"})").get<KnownAttention>());
}

}  // namespace
}  // namespace quellmark
