#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;
using Requirement = std::map<std::string, std::vector<std::string>>;

Cask::CaskEntry platformCask(const char* text) {
    return Cask::CaskEntry::decoding(nlohmann::json::parse(text));
}

const Cask::Platform kSonomaIntel = Cask::Platform::current("x86_64", 14, 5);
const Cask::Platform kSonomaArm = Cask::Platform::current("arm64", 14, 5);

TEST(CaskPlatform, NamesTheRunningReleaseByMajorVersion) {
    struct Case {
        int major;
        int minor;
        const char* name;
        const char* version;
    };
    const std::vector<Case> cases = {
        {15, 1, "sequoia", "15.1"},     {26, 0, "tahoe", "26.0"},
        {10, 15, "", "10.15"},          {11, 7, "big_sur", "11.7"},
        {27, 2, "golden_gate", "27.2"}, {16, 0, "", "16.0"},
        {14, 5, "sonoma", "14.5"},      {28, 0, "", "28.0"},
    };
    for (const auto& c : cases) {
        const auto platform = Cask::Platform::current("arm64", c.major, c.minor);
        EXPECT_EQ(platform, (Cask::Platform{"arm64", c.name, c.version})) << c.major;
    }
}

TEST(CaskPlatform, ReleaseTakesTheVariationForThisMacElseTheCasksOwn) {
    const auto cask = platformCask(R"({
        "token": "split", "version": "2.0", "url": "https://e.com/2.0.zip", "sha256": "own",
        "depends_on": {"macos": {">=": ["12"]}, "arch": [{"type": "arm"}]},
        "variations": {
            "sonoma": {"version": "1.9", "depends_on": {"macos": {">=": ["10.15"]}}},
            "arm64_sonoma": {"url": "https://e.com/arm.zip", "sha256": "arm"},
            "ventura": {"version": "1.8", "url": "https://e.com/1.8.zip"}
        }})");
    struct Case {
        Cask::Platform platform;
        Cask::ReleaseFacts facts;
    };
    const std::vector<Case> cases = {
        // The variation's own requirement stands alone; arch always comes from the cask.
        {kSonomaIntel,
         {"1.9", "https://e.com/2.0.zip", "own", Requirement{{">=", {"10.15"}}}, {{"arm"}}}},
        {kSonomaArm, {"2.0", "https://e.com/arm.zip", "arm", std::nullopt, {{"arm"}}}},
        // Without a variation for arm64 on Ventura, the cask's own values apply.
        {Cask::Platform::current("arm64", 13, 1),
         {"2.0", "https://e.com/2.0.zip", "own", Requirement{{">=", {"12"}}}, {{"arm"}}}},
        {Cask::Platform::current("x86_64", 13, 1),
         {"1.8", "https://e.com/1.8.zip", "own", std::nullopt, {{"arm"}}}},
        {Cask::Platform::current("x86_64", 10, 15),
         {"2.0", "https://e.com/2.0.zip", "own", Requirement{{">=", {"12"}}}, {{"arm"}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cask.release(c.platform, std::nullopt), c.facts)
            << c.platform.architecture << c.platform.macOSVersion;
    }
    // A variation ignores the language.
    EXPECT_EQ(cask.release(kSonomaIntel, "de").version, "1.9");
}

TEST(CaskPlatform, LanguageDownloadsApplyOnlyWithoutAVariation) {
    const auto cask = platformCask(R"({
        "token": "poly", "version": "10.0", "url": "https://e.com/en.dmg", "sha256": "en",
        "language_variations": [
            {"languages": ["en", "en-GB"], "default": true, "version": "9.9", "url": "https://e.com/x"},
            {"languages": ["de"], "url": "https://e.com/de.dmg", "sha256": "de"},
            {"languages": ["pt-BR"], "version": "10.1", "url": "https://e.com/pt-BR.dmg"},
            {"languages": ["pt", "!!"], "url": "https://e.com/pt.dmg"},
            {"languages": ["zh-Hant"], "url": "https://e.com/zh.dmg"}
        ]})");
    struct Case {
        std::optional<std::string> language;
        Cask::ReleaseFacts facts;
    };
    const std::vector<Case> cases = {
        {"de", {"10.0", "https://e.com/de.dmg", "de", std::nullopt, std::nullopt}},
        {"de-AT", {"10.0", "https://e.com/de.dmg", "de", std::nullopt, std::nullopt}},
        {"pt_BR", {"10.1", "https://e.com/pt-BR.dmg", "en", std::nullopt, std::nullopt}},
        {"pt-PT", {"10.0", "https://e.com/pt.dmg", "en", std::nullopt, std::nullopt}},
        {"zh-Hant-TW", {"10.0", "https://e.com/zh.dmg", "en", std::nullopt, std::nullopt}},
        // The default block, a miss, no language and a code that does not parse: the cask's own.
        {"en-GB", {"10.0", "https://e.com/en.dmg", "en", std::nullopt, std::nullopt}},
        {"fr", {"10.0", "https://e.com/en.dmg", "en", std::nullopt, std::nullopt}},
        {std::nullopt, {"10.0", "https://e.com/en.dmg", "en", std::nullopt, std::nullopt}},
        {"!!", {"10.0", "https://e.com/en.dmg", "en", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cask.release(kSonomaArm, c.language), c.facts) << c.language.value_or("none");
    }
}

TEST(CaskPlatform, LanguageVariationPrefersExactThenCoveringThenDefault) {
    using Variation = Cask::LanguageVariation;
    const Variation bare{{"pt"}, false, "pt", {}, {}, {}};
    const Variation brazil{{"pt-BR"}, false, "pt-BR", {}, {}, {}};
    const Variation fallback{{"en"}, true, "en", {}, {}, {}};
    const std::vector<Variation> all{bare, brazil, fallback};
    EXPECT_EQ(Cask::languageVariation(all, "pt-BR"), brazil);  // exact beats an earlier cover
    EXPECT_EQ(Cask::languageVariation(all, "pt-AO"), bare);
    EXPECT_EQ(Cask::languageVariation(all, "es"), fallback);
    EXPECT_EQ(Cask::languageVariation({bare, brazil}, "es"), std::nullopt);
    EXPECT_EQ(Cask::languageVariation({}, "pt"), std::nullopt);
}

TEST(CaskPlatform, VersionNeedingAppleSiliconSeenFromIntel) {
    struct Case {
        const char* note;
        const char* cask;
        Cask::Platform platform;
        std::optional<std::string> floor;
    };
    const std::vector<Case> cases = {
        {"cask version ahead", R"({"token": "a", "version": "2.0,200",
            "variations": {"sonoma": {"version": "1.9,100", "skip_livecheck": true}}})",
         kSonomaIntel, "2.0"},
        {"cask's rosetta caveat", R"({"token": "a", "version": "2.0,200", "caveats_rosetta": true,
            "variations": {"sonoma": {"version": "1.9,100", "skip_livecheck": true}}})",
         kSonomaIntel, std::nullopt},
        {"arm variation's caveat decides", R"({"token": "a", "version": "2.0,200",
            "caveats_rosetta": true,
            "variations": {"sonoma": {"version": "1.9,100", "skip_livecheck": true},
                           "arm64_sonoma": {"caveats_rosetta": false}}})",
         kSonomaIntel, "2.0"},
        {"arm variation's version", R"({"token": "a", "version": "2.0",
            "variations": {"sonoma": {"version": "1.9", "skip_livecheck": true},
                           "arm64_sonoma": {"version": ",3.1"}}})",
         kSonomaIntel, "3.1"},
        {"arm variation skipped too", R"({"token": "a", "version": "2.0",
            "variations": {"sonoma": {"version": "1.9", "skip_livecheck": true},
                           "arm64_sonoma": {"skip_livecheck": true}}})",
         kSonomaIntel, std::nullopt},
        {"intel still followed", R"({"token": "a", "version": "2.0",
            "variations": {"sonoma": {"version": "1.9", "skip_livecheck": false}}})",
         kSonomaIntel, std::nullopt},
        {"no skip flag", R"({"token": "a", "version": "2.0",
            "variations": {"sonoma": {"version": "1.9"}}})",
         kSonomaIntel, std::nullopt},
        {"intel without version", R"({"token": "a", "version": "2.0",
            "variations": {"sonoma": {"skip_livecheck": true}}})",
         kSonomaIntel, std::nullopt},
        {"equal", R"({"token": "a", "version": "1.9,300",
            "variations": {"sonoma": {"version": "1.9,100", "skip_livecheck": true}}})",
         kSonomaIntel, std::nullopt},
        {"older", R"({"token": "a", "version": "1.8",
            "variations": {"sonoma": {"version": "1.9", "skip_livecheck": true}}})",
         kSonomaIntel, std::nullopt},
        {"not comparable", R"({"token": "a", "version": "latest",
            "variations": {"sonoma": {"version": "1.9", "skip_livecheck": true}}})",
         kSonomaIntel, std::nullopt},
        {"other release", R"({"token": "a", "version": "2.0",
            "variations": {"ventura": {"version": "1.9", "skip_livecheck": true}}})",
         kSonomaIntel, std::nullopt},
        {"on arm64", R"({"token": "a", "version": "2.0,200",
            "variations": {"sonoma": {"version": "1.9,100", "skip_livecheck": true}}})",
         kSonomaArm, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platformCask(c.cask).versionNeedingAppleSilicon(c.platform), c.floor) << c.note;
    }
}

}  // namespace
}  // namespace quellmark
