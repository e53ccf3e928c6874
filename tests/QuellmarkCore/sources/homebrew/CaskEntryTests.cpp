#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QuellmarkCore/sources/homebrew/HomebrewCaskSource.hpp"
#include "QuellmarkCore/support/Json.hpp"
#include "QuellmarkCore/support/Log.hpp"
#include "tests/support/TestPaths.hpp"

namespace quellmark {
namespace {

using Cask = HomebrewCaskSource;
using Texts = std::vector<std::string>;

std::string miniCaskIndexText() {
    std::ifstream in(std::string(QUELLMARK_TEST_FIXTURES) + "/homebrew/cask-index.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, Cask::CaskEntry> miniCaskIndex() {
    std::map<std::string, Cask::CaskEntry> byToken;
    for (auto& cask : Cask::decodeIndex(miniCaskIndexText())) {
        byToken.emplace(cask.token, std::move(cask));
    }
    return byToken;
}

TEST(CaskIndexEntries, MiniIndexDecodesEveryCaskWithItsDerivedFacts) {
    const auto index = miniCaskIndex();
    ASSERT_EQ(index.size(), 22u);

    const auto& toolbox = index.at("toolbox");
    EXPECT_EQ(toolbox.name, Texts{"Toolbox"});
    EXPECT_EQ(toolbox.version, "3.2.1,321");
    EXPECT_EQ(toolbox.url, "https://example.com/toolbox-3.2.1.dmg");
    EXPECT_EQ(toolbox.homepage, "https://example.com/toolbox");
    EXPECT_EQ(toolbox.auto_updates, true);
    ASSERT_TRUE(toolbox.artifacts);
    ASSERT_EQ(toolbox.artifacts->size(), 4u);

    const auto& apps = (*toolbox.artifacts)[0];
    EXPECT_EQ(apps.app, (Texts{"Toolbox.app", "Toolbox Pro.app"}));
    EXPECT_EQ(apps.shippedApps, Texts{"Toolbox.app"});
    EXPECT_EQ(apps.appTargets, Texts{"/Applications/Toolbox Pro.app"});
    EXPECT_TRUE(apps.canLeaveAnApp);
    EXPECT_FALSE(apps.installsPackage);

    // The stray text stanza reads as empty; the real one is filtered: "agent" has no dot.
    const auto& uninstall = (*toolbox.artifacts)[1];
    EXPECT_EQ(uninstall.strongIDs, (Texts{"com.example.toolbox", "com.example.toolbox.agent"}));
    EXPECT_EQ(uninstall.quitIDs, Texts{"com.example.toolbox"});
    EXPECT_EQ(uninstall.packageIDs, Texts{"com.example.toolbox.pkg"});
    EXPECT_EQ(uninstall.weakIDs, Texts{"com.example.toolbox.pkg"});
    EXPECT_EQ(uninstall.installedAppNames, Texts{"Toolbox Helper.app"});
    EXPECT_FALSE(uninstall.app);
    EXPECT_FALSE(uninstall.canLeaveAnApp);

    // Zap: only trash paths count; Application Support and Apple's names give nothing.
    const auto& zap = (*toolbox.artifacts)[2];
    EXPECT_EQ(zap.weakIDs,
              (Texts{"com.example.toolbox", "group.com.example.toolbox", "com.example.toolbox"}));
    EXPECT_EQ(zap.nameBoundIDs, Texts{"example.toolbox"});
    EXPECT_TRUE(zap.strongIDs.empty());
    EXPECT_TRUE(zap.quitIDs.empty());
    EXPECT_TRUE(zap.packageIDs.empty());

    const auto& loose = (*toolbox.artifacts)[3];
    EXPECT_EQ(loose, Cask::Artifact{});

    EXPECT_EQ(index.at("toolbox@beta").version, "4.0b1");
    EXPECT_EQ((*index.at("editor@5").artifacts)[0].appTargets, Texts{"/Applications/Editor 5.app"});

    const auto& nameless = index.at("nameless");
    EXPECT_FALSE(nameless.name);
    EXPECT_FALSE(nameless.artifacts);
    ASSERT_TRUE(nameless.language_variations);
    EXPECT_TRUE(nameless.language_variations->all.empty());
}

TEST(CaskIndexEntries, ArtifactKindsAndUnreadableListsFallBack) {
    const auto index = miniCaskIndex();
    const auto artifact = [&](const std::string& token, std::size_t at = 0) {
        return (*index.at(token).artifacts).at(at);
    };
    EXPECT_EQ(artifact("drift").screenSavers, (Texts{"Drift.saver", "LOUD.SAVER"}));
    EXPECT_EQ(artifact("drift", 1).prefPanes, (Texts{"Knob.prefPane", "Knob Renamed.prefpane"}));
    EXPECT_FALSE(artifact("drift").canLeaveAnApp);

    EXPECT_TRUE(artifact("pkgonly").installsPackage);
    EXPECT_TRUE(artifact("pkgonly").canLeaveAnApp);

    // A number in the list makes the whole list unreadable, yet the key still counts.
    const auto numbered = artifact("numbered");
    EXPECT_FALSE(numbered.app);
    EXPECT_TRUE(numbered.appTargets.empty());
    EXPECT_TRUE(numbered.shippedApps.empty());
    EXPECT_TRUE(numbered.canLeaveAnApp);

    EXPECT_EQ(artifact("rooted").appTargets, Texts{"/Applications/Utilities/Rooted.app"});
    EXPECT_TRUE(artifact("rooted").shippedApps.empty());
    EXPECT_EQ(artifact("plain").appTargets, Texts{"/Applications/Plain.app"});
    EXPECT_EQ(artifact("plain").shippedApps, Texts{"Plain.app"});

    EXPECT_EQ(index.at("rosetta-text").caveats_rosetta, Cask::Flag{false});
    EXPECT_FALSE(index.at("rosetta-null").caveats_rosetta);

    // Requirements are lenient: an arch element without a type is skipped; wrong shapes vanish.
    const auto& splitter = index.at("splitter");
    ASSERT_TRUE(splitter.depends_on);
    EXPECT_EQ(splitter.depends_on->arch, Texts{"arm"});
    EXPECT_EQ(splitter.depends_on->macos, (std::map<std::string, Texts>{{">=", Texts{"12"}}}));
    ASSERT_TRUE(index.at("polyglot").depends_on);
    EXPECT_EQ(index.at("polyglot").depends_on, Cask::DependsOn{});

    // Language blocks: an unreadable value falls back alone, a non-object block is empty.
    const auto& languages = index.at("polyglot").language_variations->all;
    ASSERT_EQ(languages.size(), 5u);
    EXPECT_TRUE(languages[0].isDefault);
    EXPECT_EQ(languages[3].url, "https://example.com/pt/poly.dmg");
    EXPECT_FALSE(languages[3].sha256);
    EXPECT_EQ(languages[4], Cask::LanguageVariation{});
}

TEST(CaskIndexEntries, RetirementSentences) {
    const auto index = miniCaskIndex();
    struct Case {
        std::string token;
        std::optional<std::string> sentence;
        bool gatekeeper;
    };
    const std::vector<Case> cases = {
        // Disabling wins over deprecation, with its own (absent) date.
        {"oldie", "Homebrew stopped distributing this: it is unmaintained", false},
        {"gatekept", "Homebrew deprecated this on 2025-03-04: it fails Apple's Gatekeeper check",
         true},
        {"fading", "Homebrew deprecated this on 2025-03-04: moved to the mac app store", false},
        {"halfdone", "Homebrew stopped distributing this: Homebrew gave no reason", false},
        {"serving", std::nullopt, false},
        {"toolbox", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto& cask = index.at(c.token);
        EXPECT_EQ(cask.retirementReason(), c.sentence) << c.token;
        EXPECT_EQ(cask.retiredForGatekeeper(), c.gatekeeper) << c.token;
    }
}

TEST(CaskIndexEntries, OneBadCaskFailsTheListAndIsNamedInTheLog) {
    const char* good = R"({"token": "fine", "version": "1"})";
    const std::vector<std::string> badCasks = {
        R"({"token": "bad", "version": "1", "variations": {"sonoma": {"version": 2}}})",
        R"({"token": "bad", "version": "1", "variations": {"sonoma": "1.0"}})",
        R"({"token": "bad", "version": "1", "variations": ["sonoma"]})",
        R"({"token": "bad", "version": 1})",
        R"({"token": "bad"})",
        R"({"token": "bad", "version": "1", "name": "Bad"})",
        R"({"token": "bad", "version": "1", "name": ["Bad", 1]})",
        R"({"token": "bad", "version": "1", "url": 3})",
        R"({"token": "bad", "version": "1", "auto_updates": "yes"})",
        R"({"token": "bad", "version": "1", "disabled": 1})",
        R"({"token": "bad", "version": "1", "disable_date": false})",
        R"({"token": "bad", "version": "1", "artifacts": {"app": []}})",
    };
    std::vector<std::string> logged;
    Log::setSink([&](const std::string&, LogLevel, const std::string& message) {
        logged.push_back(message);
    });
    for (const auto& bad : badCasks) {
        logged.clear();
        const auto list = std::string("[") + good + "," + bad + "]";
        try {
            (void)Cask::decodeIndex(list);
            ADD_FAILURE() << bad;
        } catch (const JsonDecodeError& error) {
            EXPECT_NE(std::string(error.what()).find("bad"), std::string::npos) << bad;
        }
        ASSERT_EQ(logged.size(), 1u) << bad;
        EXPECT_NE(logged[0].find("(bad)"), std::string::npos) << logged[0];
    }
    Log::setSink({});
    EXPECT_THROW((void)Cask::decodeIndex(R"({"token": "x", "version": "1"})"), JsonDecodeError);
    EXPECT_THROW((void)Cask::decodeIndex("[{"), JsonDecodeError);
    EXPECT_EQ(Cask::decodeIndex(std::string("[") + good + "]").size(), 1u);
}

TEST(CaskIdentityTrashPath, NamesTheIdentifierAfterALibraryFolder) {
    struct Case {
        const char* path;
        std::optional<std::string> identifier;
    };
    const std::vector<Case> cases = {
        {"~/Library/Preferences/com.example.tool.plist", "com.example.tool"},
        {"~/Library/Saved Application State/com.example.tool.savedState", "com.example.tool"},
        {"~/Library/Preferences/com.example.tool.savedState.plist", "com.example.tool"},
        {"~/Library/HTTPStorages/com.example.tool.binarycookies", "com.example.tool"},
        {"~/Library/Group Containers/ABCDE.com.example.shared", "ABCDE.com.example.shared"},
        {"~/Library/Caches/example.tool", "example.tool"},
        {"~/Library/Containers/com.example.tool/Data", "com.example.tool"},
        {"~/Library/Application Support/com.example.tool", std::nullopt},
        {"~/Library/Preferences/Tool/Caches/tool", std::nullopt},
        {"~/Library/Preferences/com.apple.tool.plist", std::nullopt},
        {"~/Library/Preferences/COM.Apple.tool.plist", std::nullopt},
        {"~/Library/preferences/com.example.tool.plist", std::nullopt},  // case-sensitive folder
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaskIdentity::identifier(c.path), c.identifier) << c.path;
    }
}

}  // namespace
}  // namespace quellmark
