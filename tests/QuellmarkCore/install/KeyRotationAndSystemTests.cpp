// The proof of a Sparkle key rotation, the minimum macOS refusal and whether a copy works here.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/install/SparkleKeyRotation.hpp"
#include "QuellmarkCore/install/SystemRequirement.hpp"
#include "QuellmarkCore/install/WorkingCopy.hpp"
#include "QuellmarkCore/platform/MachineFacts.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/Ed25519Signer.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/MachOBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::BundleBuilder;
using testing::Ed25519KeyPair;
using testing::FakeMacTools;
using testing::TempDir;

const SignatureState kTeamT{SignatureState::Valid{"TTTTT11111"}};

TEST(SparkleKeyRotationRule, Verdict) {
    auto yes = [](std::string_view) { return true; };
    auto no = [](std::string_view) { return false; };
    struct Row {
        std::string name;
        SignatureState installed;
        std::optional<std::string> installedKey;
        std::optional<std::string> payloadKey;
        bool signedWith, installedSatisfies, payloadSatisfies;
        bool proves;
    };
    const std::vector<Row> rows = {
        {"rotation", kTeamT, "old", "new", true, true, true, true},
        {"no installed key", kTeamT, std::nullopt, "new", true, true, true, true},
        {"unchanged key", kTeamT, "same", "same", true, true, true, false},
        {"no new key", kTeamT, "old", std::nullopt, true, true, true, false},
        {"empty new key", kTeamT, "old", "", true, true, true, false},
        {"archive not signed with the new key", kTeamT, "old", "new", false, true, true, false},
        {"installed copy not Developer ID", kTeamT, "old", "new", true, false, true, false},
        {"new copy not Developer ID", kTeamT, "old", "new", true, true, false, false},
        {"no team", {SignatureState::Valid{std::nullopt}}, "old", "new", true, true, true, false},
        {"malformed team", {SignatureState::Valid{"TTTT"}}, "old", "new", true, true, true, false},
        {"unsigned installed", {SignatureState::Unsigned{}}, "old", "new", true, true, true,
         false},
    };
    for (const auto& row : rows) {
        std::vector<std::string> asked;
        auto test = [&](bool answer, std::string who) {
            return [&asked, answer, who](std::string_view text) {
                asked.push_back(who + ":" + std::string(text));
                return answer;
            };
        };
        const bool proves = SparkleKeyRotation::verdict(
            row.installed, row.installedKey, row.payloadKey,
            row.signedWith ? TrustPolicy::RequirementTest(yes) : TrustPolicy::RequirementTest(no),
            test(row.installedSatisfies, "installed"), test(row.payloadSatisfies, "payload"));
        EXPECT_EQ(proves, row.proves) << row.name;
        if (proves) {
            const auto requirement = *TrustPolicy::developerIDRequirement("TTTTT11111");
            EXPECT_EQ(asked, (std::vector<std::string>{"installed:" + requirement,
                                                       "payload:" + requirement}));
        }
    }
}

class SparkleKeyRotationProof : public ::testing::Test {
  protected:
    TempDir dir;
    FakeMacTools mac{dir.path() / "root"};
    Ed25519KeyPair oldKeys = Ed25519KeyPair::make();
    Ed25519KeyPair newKeys = Ed25519KeyPair::make();
    std::string archiveBytes = "the archive's bytes";
    std::filesystem::path archive = dir.write("Editor.zip", archiveBytes);
    std::filesystem::path installed = BundleBuilder("Editor")
                                          .set("SUPublicEDKey", oldKeys.publicKeyBase64())
                                          .build(dir.path() / "installed");

    std::filesystem::path payloadWithKey(const std::string& key) {
        return BundleBuilder("Editor")
            .set("SUPublicEDKey", key)
            .build(dir.path() / ("new-" + std::to_string(++made)));
    }
    SparkleKeyRotation::Claim claim(std::optional<std::string> signature) {
        return {installed, oldKeys.publicKeyBase64(), std::move(signature)};
    }
    bool proves(const SparkleKeyRotation::Claim& claim, const std::filesystem::path& payload) {
        return SparkleKeyRotation::proves(SignatureTools::over(mac.tools()), claim, payload,
                                          archive);
    }
    int made = 0;
};

TEST_F(SparkleKeyRotationProof, ANewKeyThatSignsTheArchiveProvesTheRotation) {
    const auto payload = payloadWithKey(newKeys.publicKeyBase64());
    mac.signedCode(installed, {.team = "TTTTT11111"}).signedCode(payload, {.team = "TTTTT11111"});
    EXPECT_TRUE(proves(claim(newKeys.signatureBase64(archiveBytes)), payload));

    // The archive signed by the old key only, or no signature at all, proves nothing.
    EXPECT_FALSE(proves(claim(oldKeys.signatureBase64(archiveBytes)), payload));
    EXPECT_FALSE(proves(claim(std::nullopt), payload));
    EXPECT_FALSE(proves(claim(""), payload));
    EXPECT_FALSE(proves(claim("not base64!"), payload));
    // Decoded as strictly as the download's own check: a trailing line break is refused on both.
    EXPECT_FALSE(proves(claim(newKeys.signatureBase64(archiveBytes) + "\n"), payload));
    const auto spacedKey = payloadWithKey(newKeys.publicKeyBase64() + "\n");
    mac.signedCode(spacedKey, {.team = "TTTTT11111"});
    EXPECT_FALSE(proves(claim(newKeys.signatureBase64(archiveBytes)), spacedKey));
}

TEST_F(SparkleKeyRotationProof, TheSameKeyOrAnUnprovenDeveloperProvesNothing) {
    const auto sameKey = payloadWithKey(oldKeys.publicKeyBase64());
    mac.signedCode(installed, {.team = "TTTTT11111"}).signedCode(sameKey, {.team = "TTTTT11111"});
    EXPECT_FALSE(proves(claim(oldKeys.signatureBase64(archiveBytes)), sameKey));

    const auto payload = payloadWithKey(newKeys.publicKeyBase64());
    mac.signedCode(payload, {.team = "TTTTT11111"});
    mac.when(MacTool::codesign, "--verify --deep --strict -R* " + payload.string(),
             {.err = payload.string() + ": failed to satisfy code requirement(s)\n",
              .exitCode = 3});
    EXPECT_FALSE(proves(claim(newKeys.signatureBase64(archiveBytes)), payload));

    mac.remove(MacTool::codesign);
    EXPECT_FALSE(proves(claim(newKeys.signatureBase64(archiveBytes)), payload));
}

TEST(SparkleKeyRotationPlist, PublicKeyAndVerificationBeforeExtraction) {
    TempDir dir;
    int made = 0;
    auto bundle = [&](std::string key, testing::PlistValue value) {
        return BundleBuilder("Editor").set(key, value).build(dir.path() /
                                                             std::to_string(++made));
    };
    // As written: the one strict decoder judges the text, so white space is not forgiven here.
    EXPECT_EQ(SparkleKeyRotation::publicKey(bundle("SUPublicEDKey", " abc= \n")), " abc= \n");
    EXPECT_FALSE(SparkleKeyRotation::publicKey(bundle("SUPublicEDKey", " \n")));
    EXPECT_FALSE(SparkleKeyRotation::publicKey(bundle("SUPublicEDKey", std::int64_t{5})));
    EXPECT_FALSE(SparkleKeyRotation::publicKey(dir.path() / "nowhere.app"));

    struct Row {
        testing::PlistValue value;
        bool verifies;
    };
    const std::vector<Row> rows = {
        {true, true},          {false, false},          {std::int64_t{1}, true},
        {std::int64_t{0}, false}, {"YES", true},        {"True", true},
        {"1", true},           {"on", false},           {"", false},
        {1.5, true},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(SparkleKeyRotation::verifiesBeforeExtraction(
                      bundle("SUVerifyUpdateBeforeExtraction", rows[i].value)),
                  rows[i].verifies)
            << "row " << i;
    }
    EXPECT_FALSE(SparkleKeyRotation::verifiesBeforeExtraction(bundle("Other", true)));
}

TEST(SystemRequirement, MinimumFromTheInfoPlist) {
    TempDir dir;
    int made = 0;
    auto minimum = [&](testing::PlistValue value) {
        return SystemRequirement::minimum(
            BundleBuilder("Editor")
                .set("LSMinimumSystemVersion", value)
                .build(dir.path() / std::to_string(++made)));
    };
    EXPECT_EQ(minimum("  13.0 "), "13.0");
    EXPECT_FALSE(minimum(""));
    EXPECT_FALSE(minimum(std::int64_t{13}));
    EXPECT_FALSE(SystemRequirement::minimum(dir.path() / "nowhere.app"));
}

TEST(SystemRequirement, RefusesANewerMacOSOnlyWhenTheInstalledCopyRuns) {
    struct Row {
        std::optional<std::string> payloadMinimum;
        std::optional<std::string> installedMinimum;
        std::string running;
        std::optional<std::string> sentence;
    };
    const std::vector<Row> rows = {
        {"14.0", "12.0", "13.6.1",
         "this build needs macOS 14.0 and this Mac runs 13.6.1, so it would not open"},
        {"14.0", std::nullopt, "13.6.1",
         "this build needs macOS 14.0 and this Mac runs 13.6.1, so it would not open"},
        {"14.0", "14.0", "13.6.1", std::nullopt},  // the installed copy does not run either
        {"14.5", "12.0", "14.5.0", std::nullopt},  // equal is not lower
        {"14.0", "12.0", "", std::nullopt},
        {std::nullopt, "12.0", "13.0.0", std::nullopt},
        {"later", "12.0", "13.0.0", std::nullopt},
        {"14.0", "soon", "13.0.0",
         "this build needs macOS 14.0 and this Mac runs 13.0.0, so it would not open"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(SystemRequirement::refusal(rows[i].payloadMinimum, rows[i].installedMinimum,
                                             rows[i].running),
                  rows[i].sentence)
            << "row " << i;
    }
}

TEST(SystemRequirement, RunningOSFromTheMachine) {
    MachineFacts::setCurrentForTesting(
        std::make_shared<FixedMachineFacts>(1, OperatingSystemVersion{14, 5, 0}));
    EXPECT_EQ(SystemRequirement::runningOS(), "14.5.0");
    MachineFacts::setCurrentForTesting(std::make_shared<FixedMachineFacts>(0, std::nullopt));
    EXPECT_EQ(SystemRequirement::runningOS(), "");
    MachineFacts::setCurrentForTesting(nullptr);
}

TEST(WorkingCopy, RunsOnThisMac) {
    using CpuTypes = PayloadArchitecture::CpuTypes;
    constexpr auto kArm = PayloadArchitecture::arm64;
    constexpr auto kIntel = PayloadArchitecture::x86_64;
    EXPECT_TRUE(WorkingCopy::runs(CpuTypes{kIntel}, kArm));  // translated
    EXPECT_FALSE(WorkingCopy::runs(CpuTypes{kArm}, kIntel));
    EXPECT_TRUE(WorkingCopy::runs(std::optional<CpuTypes>{}, kIntel));
    EXPECT_TRUE(WorkingCopy::runs(CpuTypes{}, kIntel));
    EXPECT_FALSE(WorkingCopy::runs(CpuTypes{18}, kArm));

    EXPECT_FALSE(WorkingCopy::runs(std::optional<std::string>("15.0"), "14.5.0"));
    EXPECT_TRUE(WorkingCopy::runs(std::optional<std::string>("14.5"), "14.5.0"));
    EXPECT_TRUE(WorkingCopy::runs(std::optional<std::string>("word"), "14.5.0"));
    EXPECT_TRUE(WorkingCopy::runs(std::optional<std::string>("15.0"), ""));
    EXPECT_TRUE(WorkingCopy::runs(std::optional<std::string>{}, "14.5.0"));

    EXPECT_TRUE(WorkingCopy::takesAwayAWorkingApp(true, false));
    EXPECT_FALSE(WorkingCopy::takesAwayAWorkingApp(false, false));
    EXPECT_FALSE(WorkingCopy::takesAwayAWorkingApp(true, true));
    EXPECT_EQ(WorkingCopy::rowSentence(),
              "Neither version runs on this Mac, so this update changes nothing here");
}

TEST(WorkingCopy, ABundleNeedsBothItsProcessorAndItsMacOS) {
    TempDir dir;
    using testing::MachOBuilder;
    const auto armOnly = BundleBuilder("Arm")
                             .executableBytes(MachOBuilder(MachOBuilder::kArm64).build())
                             .set("LSMinimumSystemVersion", "13.0")
                             .build(dir.path());
    EXPECT_TRUE(WorkingCopy::runs(armOnly, PayloadArchitecture::arm64, "14.5.0"));
    EXPECT_FALSE(WorkingCopy::runs(armOnly, PayloadArchitecture::x86_64, "14.5.0"));
    EXPECT_FALSE(WorkingCopy::runs(armOnly, PayloadArchitecture::arm64, "12.7.1"));
    const auto unreadable = BundleBuilder("Script").build(dir.path());
    EXPECT_TRUE(WorkingCopy::runs(unreadable, PayloadArchitecture::x86_64, "10.0.0"));
}

}  // namespace
}  // namespace quellmark
