// Explaining a Gatekeeper refusal on a Mac restricted to the App Store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QuellmarkCore/install/AllowedSources.hpp"
#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/platform/Paths.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using Evidence = AllowedSources::PayloadEvidence;

const AllowedSources::Reader kStoreOnlyReader = [](std::string_view key) {
    return AllowedSources::Managed{true, key == "EnableAssessment"};
};
const AllowedSources::Reader kUnmanagedReader = [](std::string_view) {
    return AllowedSources::Managed{};
};

constexpr const char* kManagedStoreOnly = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>EnableAssessment</key><true/>
<key>AllowIdentifiedDevelopers</key><false/>
</dict></plist>)";

TEST(AllowedSourcesRefusalRule, VerifiedOnlyWhenBothTeamsAreKnownAndEqual) {
    struct Case {
        const char* name;
        bool restricted;
        std::optional<std::string> installedTeam;
        Evidence payload;
        std::optional<AllowedSourcesRefusal> expected;
    } cases[] = {
        {"not restricted", false, "ABCDE12345", {true, "ABCDE12345"}, std::nullopt},
        {"unsigned payload", true, "ABCDE12345", {false, std::nullopt}, std::nullopt},
        {"same team, notarised", true, "ABCDE12345", {true, "ABCDE12345"},
         AllowedSourcesRefusal{true}},
        {"another team", true, "ABCDE12345", {true, "ZZZZZ99999"}, AllowedSourcesRefusal{false}},
        {"installed team unreadable", true, std::nullopt, {true, "ABCDE12345"},
         AllowedSourcesRefusal{false}},
        {"payload not notarised", true, "ABCDE12345", {true, std::nullopt},
         AllowedSourcesRefusal{false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AllowedSources::refusal(c.restricted, c.installedTeam, c.payload), c.expected)
            << c.name;
    }
    EXPECT_EQ(AllowedSourcesRefusal{false}.sentence(),
              "The organisation that manages this Mac only allows apps from the App Store, so "
              "Quellmark cannot install this update");
    EXPECT_EQ(AllowedSourcesRefusal{true}.sentence(),
              AllowedSourcesRefusal{false}.sentence() +
                  ". The update itself is correctly signed by the same developer as your copy "
                  "and notarised by Apple");
    EXPECT_EQ(AllowedSourcesRefusal{true}.nextStep(),
              "Ask the people who manage this Mac to install this update, or get the app from "
              "the App Store if it is offered there");
}

TEST(AllowedSourcesRefusalRule, AnUnrestrictedMacReadsNoEvidence) {
    int reads = 0;
    const AllowedSources::TeamReader team = [&](const std::filesystem::path&) {
        ++reads;
        return std::optional<std::string>("ABCDE12345");
    };
    const AllowedSources::EvidenceReader evidence = [&](const std::filesystem::path&) {
        ++reads;
        return Evidence{true, "ABCDE12345"};
    };
    EXPECT_FALSE(AllowedSources::explainRefusal("/A.app", "/B.app", kUnmanagedReader, team,
                                                evidence));
    EXPECT_EQ(reads, 0) << "no notary request on a Mac without the restriction";
    EXPECT_EQ(AllowedSources::explainRefusal("/A.app", "/B.app", kStoreOnlyReader, team,
                                             evidence),
              AllowedSourcesRefusal{true});
    EXPECT_EQ(reads, 2);
}

TEST(AllowedSourcesRefusalRule, PackageEvidenceNeedsTheNotaryLine) {
    const std::string signedOutput =
        "Package \"Editor.pkg\":\n"
        "   Status: signed by a developer certificate issued by Apple for distribution\n"
        "   Certificate Chain:\n"
        "    1. Developer ID Installer: Example Ltd (ABCDE12345)\n";
    const std::string notary = "   Notarization: trusted by the Apple notary service\n";
    EXPECT_EQ(AllowedSources::packageEvidence(signedOutput + notary, 0),
              (Evidence{true, "ABCDE12345"}));
    EXPECT_EQ(AllowedSources::packageEvidence(signedOutput, 0), (Evidence{true, std::nullopt}));
    EXPECT_EQ(AllowedSources::packageEvidence(signedOutput + notary, 1), Evidence{});
    EXPECT_EQ(AllowedSources::packageEvidence(
                  "Package \"Editor.pkg\":\n   Status: no signature\n" + notary, 1),
              Evidence{});
}

class AllowedSourcesOverTools : public ::testing::Test {
  protected:
    testing::TempDir dir;
    testing::FakeMacTools mac{dir.path() / "root"};
    std::filesystem::path installed = testing::BundleBuilder("Editor").build(dir.path() / "a");
    std::filesystem::path payload = testing::BundleBuilder("Editor").build(dir.path() / "b");

    SignatureTools tools() const { return SignatureTools::over(mac.tools()); }
    void refuseNotarisation(const std::filesystem::path& code) {
        mac.when(MacTool::codesign, "--verify --deep --strict --check-notarization -R* " +
                                        code.string(),
                 {.err = code.string() + ": failed to satisfy code requirement(s)\n",
                  .exitCode = 3});
    }
    void TearDown() override { paths::setRootForTesting(std::nullopt); }
};

TEST_F(AllowedSourcesOverTools, EvidenceFromTheSignatureTools) {
    mac.signedCode(payload, {.team = "ABCDE12345"});
    EXPECT_EQ(AllowedSources::evidence(tools(), payload), (Evidence{true, "ABCDE12345"}));
    refuseNotarisation(payload);
    EXPECT_EQ(AllowedSources::evidence(tools(), payload), (Evidence{true, std::nullopt}));
    mac.unsignedCode(payload);
    EXPECT_EQ(AllowedSources::evidence(tools(), payload), Evidence{});

    const auto package = dir.write("Editor.PKG", "xar!");
    mac.signedPackage(package, "Example Ltd", "ABCDE12345");
    EXPECT_EQ(AllowedSources::evidence(tools(), package), (Evidence{true, std::nullopt}));
    mac.unsignedPackage(package);
    EXPECT_EQ(AllowedSources::evidence(tools(), package), Evidence{});
}

TEST_F(AllowedSourcesOverTools, ExplainsFromTheManagedPreferencesAndBothSignatures) {
    paths::setRootForTesting(mac.root());
    mac.signedCode(installed, {.team = "ABCDE12345"});
    mac.signedCode(payload, {.team = "ABCDE12345"});
    EXPECT_FALSE(AllowedSources::explainRefusal(tools(), installed, payload));
    EXPECT_TRUE(mac.calls(MacTool::codesign).empty()) << "unmanaged: no tool is asked";

    dir.write("root/Library/Managed Preferences/com.apple.systempolicy.control.plist",
              kManagedStoreOnly);
    EXPECT_EQ(AllowedSources::explainRefusal(tools(), installed, payload),
              AllowedSourcesRefusal{true});
    refuseNotarisation(payload);
    EXPECT_EQ(AllowedSources::explainRefusal(tools(), installed, payload),
              AllowedSourcesRefusal{false});
    mac.unsignedCode(payload);
    EXPECT_FALSE(AllowedSources::explainRefusal(tools(), installed, payload));
}

}  // namespace
}  // namespace quellmark
