#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuellmarkCore/models/InstallOrigin.hpp"
#include "QuellmarkCore/models/ReleaseStability.hpp"
#include "QuellmarkCore/models/UpdateChannel.hpp"
#include "QuellmarkCore/models/UpdaterMechanism.hpp"
#include "tests/QuellmarkCore/models/ModelsTesting.hpp"

namespace quellmark {
namespace {

using nlohmann::json;
using testing::decoded;

TEST(UpdateChannel, TextValuesAreTheCaseNamesInDeclarationOrder) {
    std::vector<std::string> names;
    for (const auto channel : kAllUpdateChannels) {
        names.emplace_back(rawValue(channel));
        EXPECT_EQ(updateChannelFromRawValue(rawValue(channel)), channel);
        EXPECT_EQ(decoded<UpdateChannel>(json(channel)), channel);
    }
    const std::vector<std::string> expected = {
        "appStore", "manual",           "sparkle",
        "curated",  "electron",         "homebrew",
        "github",   "managedElsewhere", "microsoftAutoUpdate",
        "docker",   "selfUpdater",      "uncovered",
        "vesk",     "community"};
    EXPECT_EQ(names, expected);
}

TEST(UpdateChannel, TextMatchIsExactButJsonReadsUnknownTextsAsUncovered) {
    struct Case {
        const char* text;
        std::optional<UpdateChannel> fromText;
        UpdateChannel fromJson;
    };
    const std::vector<Case> cases = {
        {"vesk", UpdateChannel::vesk, UpdateChannel::vesk},
        {"Vesk", std::nullopt, UpdateChannel::uncovered},
        {"vesk ", std::nullopt, UpdateChannel::uncovered},
        {"", std::nullopt, UpdateChannel::uncovered},
        {"appstore", std::nullopt, UpdateChannel::uncovered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updateChannelFromRawValue(c.text), c.fromText) << c.text;
        EXPECT_EQ(decoded<UpdateChannel>(json(c.text)), c.fromJson) << c.text;
    }
    EXPECT_EQ(json(UpdateChannel::uncovered), "uncovered");
    for (const json& bad : {json(3), json(nullptr), json::object(), json::array({"vesk"})}) {
        EXPECT_THROW(decoded<UpdateChannel>(bad), JsonDecodeError) << bad.dump();
    }
}

TEST(ReleaseStability, ReadingIsStrict) {
    EXPECT_EQ(decoded<ReleaseStability>(json("unstated")), ReleaseStability::unstated);
    EXPECT_EQ(json(ReleaseStability::prerelease), "prerelease");
    for (const json& bad : {json("beta"), json("Stable"), json(""), json(1)}) {
        EXPECT_THROW(decoded<ReleaseStability>(bad), JsonDecodeError) << bad.dump();
    }
    EXPECT_EQ(releaseStabilityFromRawValue("stable "), std::nullopt);
}

TEST(UpdaterMechanism, NineCasesReadStrictly) {
    ASSERT_EQ(kAllUpdaterMechanisms.size(), 9u);
    for (const auto mechanism : kAllUpdaterMechanisms) {
        EXPECT_EQ(decoded<UpdaterMechanism>(json(mechanism)), mechanism);
    }
    EXPECT_EQ(rawValue(UpdaterMechanism::sparkleNoFeed), "sparkleNoFeed");
    EXPECT_THROW(decoded<UpdaterMechanism>(json("electronic")), JsonDecodeError);
}

TEST(InstallOrigin, NamesAndExplanations) {
    struct Case {
        InstallOrigin origin;
        const char* raw;
        const char* name;
        const char* explainer;
    };
    const std::vector<Case> cases = {
        {InstallOrigin::direct, "direct", "Direct", "Installed outside a package manager."},
        {InstallOrigin::homebrew, "homebrew", "Homebrew", "Owned by an installed Homebrew cask."},
        {InstallOrigin::appStore, "appStore", "Mac App Store",
         "Installed and licensed by the Mac App Store."},
        {InstallOrigin::setapp, "setapp", "Setapp", "Installed and managed by Setapp."},
        {InstallOrigin::testFlight, "testFlight", "TestFlight",
         "Installed by TestFlight, which also installs its beta updates."},
    };
    ASSERT_EQ(kAllInstallOrigins.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(kAllInstallOrigins[i], c.origin);
        EXPECT_EQ(rawValue(c.origin), c.raw);
        EXPECT_EQ(installOriginFromRawValue(c.raw), c.origin);
        EXPECT_EQ(displayName(c.origin), c.name);
        EXPECT_EQ(explainer(c.origin), c.explainer);
    }
    EXPECT_EQ(installOriginFromRawValue("Direct"), std::nullopt);
}

}  // namespace
}  // namespace quellmark
