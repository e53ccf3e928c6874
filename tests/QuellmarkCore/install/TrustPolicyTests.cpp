// The signature rules of the install checks, and the same rules over fake codesign, spctl and
// pkgutil: a tool that fails never allows, a strict-only complaint is forgiven, a change never.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QuellmarkCore/install/TrustPolicy.hpp"
#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/CodeSigningFixtures.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::FakeMacTools;
using testing::FakeSignature;
using testing::TempDir;

const SignatureState kUnsignedState{SignatureState::Unsigned{}};
const SignatureState kInvalidState{SignatureState::Invalid{}};
const SignatureState kNoTeamState{SignatureState::Valid{std::nullopt}};
const SignatureState kUnknownState{SignatureState::Unknown{std::nullopt}};
SignatureState unknownState(std::string team) {
    return {SignatureState::Unknown{std::move(team)}};
}
SignatureState teamState(std::string team) { return {SignatureState::Valid{std::move(team)}}; }

const TrustDecision kAllowed{TrustDecision::Allowed{}};
const TrustDecision kDowngrade{TrustDecision::Downgrade{}};
TrustDecision changed(std::string from, std::string to) {
    return {TrustDecision::IdentityChanged{std::move(from), std::move(to)}};
}

const IdentifierChangeVerdict kUnproven{IdentifierChangeVerdict::Unproven{}};
const IdentifierChangeVerdict kDifferent{IdentifierChangeVerdict::DifferentDeveloper{}};

TEST(TrustPolicyRules, DecideStatesFollowsTheTable) {
    struct Row {
        SignatureState installed;
        SignatureState payload;
        TrustDecision expected;
    };
    const std::vector<Row> rows = {
        {kUnsignedState, kUnsignedState, kDowngrade},
        {kInvalidState, kUnsignedState, kDowngrade},
        {kUnsignedState, kInvalidState, kDowngrade},
        {kUnsignedState, teamState("ABCDE12345"), kAllowed},
        {kInvalidState, kNoTeamState, kAllowed},
        {teamState("ABCDE12345"), kUnsignedState, kDowngrade},
        {kNoTeamState, kInvalidState, kDowngrade},
        {kNoTeamState, teamState("ABCDE12345"), kAllowed},
        {teamState("ABCDE12345"), kNoTeamState, kDowngrade},
        {teamState("ABCDE12345"), teamState("ABCDE12345"), kAllowed},
        {teamState("ABCDE12345"), teamState("ZZZZZ99999"), changed("ABCDE12345", "ZZZZZ99999")},
        // Teams compare as text: case matters.
        {teamState("ABCDE12345"), teamState("abcde12345"), changed("ABCDE12345", "abcde12345")},
        // An installed copy codesign could not judge: only its embedded team lets a build in.
        {unknownState("ABCDE12345"), teamState("ABCDE12345"), kAllowed},
        {unknownState("ABCDE12345"), teamState("ZZZZZ99999"), changed("ABCDE12345", "ZZZZZ99999")},
        {unknownState("ABCDE12345"), kNoTeamState, kDowngrade},
        {kUnknownState, teamState("ABCDE12345"), kDowngrade},
        {kUnknownState, kNoTeamState, kDowngrade},
        // A payload codesign could not judge is never let in.
        {kUnsignedState, kUnknownState, kDowngrade},
        {teamState("ABCDE12345"), unknownState("ABCDE12345"), kDowngrade},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(TrustPolicy::decideStates(rows[i].installed, rows[i].payload), rows[i].expected)
            << "row " << i;
    }
}

TEST(TrustPolicyRules, PackageDecisionNeedsAnInstalledTeam) {
    const InstallerSignature signedT{InstallerSignature::Signed{"ABCDE12345"}};
    const InstallerSignature signedU{InstallerSignature::Signed{"ZZZZZ99999"}};
    const InstallerSignature unsignedPackage{InstallerSignature::Unsigned{}};
    const InstallerSignature invalidPackage{InstallerSignature::Invalid{}};
    struct Row {
        SignatureState installed;
        InstallerSignature package;
        TrustDecision expected;
    };
    const std::vector<Row> rows = {
        {kUnsignedState, signedT, kDowngrade},  // where `decideStates` would allow
        {kInvalidState, signedT, kDowngrade},
        {kNoTeamState, signedT, kDowngrade},
        {teamState("ABCDE12345"), unsignedPackage, kDowngrade},
        {teamState("ABCDE12345"), invalidPackage, kDowngrade},
        {teamState("ABCDE12345"), signedT, kAllowed},
        {teamState("ABCDE12345"), signedU, changed("ABCDE12345", "ZZZZZ99999")},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(TrustPolicy::packageDecision(rows[i].installed, rows[i].package),
                  rows[i].expected)
            << "row " << i;
    }
}

TEST(TrustPolicyRules, IdentifierChangeIsProvenOnlyByDeveloperIDOfTheSameTeam) {
    struct Row {
        SignatureState installed;
        SignatureState payload;
        bool installedSatisfies;
        bool payloadSatisfies;
        IdentifierChangeVerdict expected;
    };
    const IdentifierChangeVerdict same{IdentifierChangeVerdict::SameDeveloper{"ABCDE12345"}};
    const std::vector<Row> rows = {
        {teamState("ABCDE12345"), teamState("ABCDE12345"), true, true, same},
        {teamState("ABCDE12345"), teamState("ABCDE12345"), false, true, kUnproven},
        {teamState("ABCDE12345"), teamState("ABCDE12345"), true, false, kUnproven},
        {teamState("ABCDE12345"), teamState("ZZZZZ99999"), true, true, kDifferent},
        {kNoTeamState, teamState("ABCDE12345"), true, true, kUnproven},
        {teamState("ABCDE12345"), kUnsignedState, true, true, kUnproven},
        {kInvalidState, teamState("ABCDE12345"), true, true, kUnproven},
        // A malformed installed team never reaches a requirement, even with another payload team.
        {teamState("ABCDE1234"), teamState("ZZZZZ99999"), true, true, kUnproven},
        {teamState("ABCDE123456"), teamState("ABCDE123456"), true, true, kUnproven},
        {teamState("ABCDÉ12345"), teamState("ABCDÉ12345"), true, true, kUnproven},
        {teamState("abcde12345"), teamState("abcde12345"), true, true,
         {IdentifierChangeVerdict::SameDeveloper{"abcde12345"}}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> asked;
        const auto& row = rows[i];
        const auto verdict = TrustPolicy::identifierChangeVerdict(
            row.installed, row.payload,
            [&](std::string_view requirement) {
                asked.emplace_back(requirement);
                return row.installedSatisfies;
            },
            [&](std::string_view requirement) {
                asked.emplace_back(requirement);
                return row.payloadSatisfies;
            });
        EXPECT_EQ(verdict, row.expected) << "row " << i;
        if (verdict == same) {
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_EQ(asked[0], TrustPolicy::developerIDRequirement("ABCDE12345"));
            EXPECT_EQ(asked[1], TrustPolicy::notarizedDeveloperIDRequirement("ABCDE12345"));
        }
    }
}

TEST(TrustPolicyRules, InstallerAppContinuityAsksForTheNotarisedRequirementOfTheTeam) {
    std::string asked;
    auto satisfied = [&](std::string_view requirement) {
        asked = requirement;
        return true;
    };
    EXPECT_TRUE(TrustPolicy::installerAppContinuity(teamState("ABCDE12345"), satisfied));
    EXPECT_EQ(asked, TrustPolicy::notarizedDeveloperIDRequirement("ABCDE12345"));
    EXPECT_FALSE(TrustPolicy::installerAppContinuity(kNoTeamState, satisfied));
    EXPECT_FALSE(TrustPolicy::installerAppContinuity(teamState("short"), satisfied));
    EXPECT_FALSE(TrustPolicy::installerAppContinuity(
        teamState("ABCDE12345"), [](std::string_view) { return false; }));
}

TEST(TrustPolicyRules, RequirementTextsAndTeamShapes) {
    EXPECT_EQ(TrustPolicy::notarizedDeveloperIDRequirement().size(), 152u);
    EXPECT_EQ(*TrustPolicy::developerIDRequirement("ABCDE12345"),
              "anchor apple generic and certificate 1[field.1.2.840.113635.100.6.2.6] exists and "
              "certificate leaf[field.1.2.840.113635.100.6.1.13] exists and certificate "
              "leaf[subject.OU] = \"ABCDE12345\"");
    EXPECT_EQ(*TrustPolicy::notarizedDeveloperIDRequirement("abcde12345"),
              std::string(TrustPolicy::notarizedDeveloperIDRequirement()) +
                  " and certificate leaf[subject.OU] = \"abcde12345\"");
    for (const std::string bad : {"", "ABCDE1234", "ABCDE123456", "ABCDE 1234", "ABCDE\"1234",
                                  "ABCDÉ1234", "ABCDE-1234"}) {
        EXPECT_FALSE(TrustPolicy::developerIDRequirement(bad)) << bad;
        EXPECT_FALSE(TrustPolicy::notarizedDeveloperIDRequirement(bad)) << bad;
    }
}

TEST(TrustPolicyRules, StrictOnlyComplaints) {
    struct Row {
        std::string text;
        bool strictOnly;
    };
    const std::vector<Row> rows = {
        {"/A.app: resource fork, Finder information, or similar detritus not allowed", true},
        {"/A.app: RESOURCE ENVELOPE IS OBSOLETE (custom omit rules)", true},
        {"/A.app: detritus not allowed\nfile modified: /A.app/Contents/Resources/x", false},
        {"/A.app: detritus not allowed; invalid signature (code or signature have been modified)",
         false},
        {"/A.app: a sealed resource is missing or invalid (detritus)", false},
        {"/A.app: code object is not signed at all", false},
        {"/A.app: detritus; failed to satisfy its designated requirement", false},
        {"/A.app: a sealed resource is missing or invalid", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(TrustPolicy::isStrictOnlyComplaint(row.text), row.strictOnly) << row.text;
    }
}

TEST(TrustPolicyRules, InstallerSignatureFromPkgutilText) {
    const std::string signedText =
        "Package \"Editor.pkg\":\n"
        "   Status: signed by a developer certificate issued by Apple for distribution\n"
        "   Certificate Chain:\n"
        "    1. Developer ID Installer: Example (Ltd) (ABCDE12345)\n"
        "    2. Developer ID Certification Authority\n";
    auto withTeam = [&](std::string team) {
        std::string text = signedText;
        text.replace(text.find("ABCDE12345"), 10, team);
        return text;
    };
    struct Row {
        std::string output;
        int status;
        InstallerSignature expected;
    };
    const InstallerSignature invalid{InstallerSignature::Invalid{}};
    const std::vector<Row> rows = {
        {signedText, 0, {InstallerSignature::Signed{"ABCDE12345"}}},
        {"Package \"x.pkg\":\n   Status: no signature\n", 1, {InstallerSignature::Unsigned{}}},
        {"   STATUS: No Signature\n", 0, {InstallerSignature::Unsigned{}}},
        {signedText, 1, invalid},
        {withTeam("ABCDE1234"), 0, invalid},
        {withTeam("ABCDE-1234"), 0, invalid},
        {withTeam("ÄBCDE12345"), 0, {InstallerSignature::Signed{"ÄBCDE12345"}}},
        {"   Status: signed by a developer certificate\n    2. Apple Root CA (ABCDE12345)\n", 0,
         invalid},
        {"   Status: signed by a developer certificate\n    1. Developer ID )ABCDE12345(\n", 0,
         invalid},
        {"   Status: signed Apple Software\n    1. Software Signing (ABCDE12345)\n", 0, invalid},
        {"", 1, invalid},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(TrustPolicy::parseInstallerSignature(rows[i].output, rows[i].status),
                  rows[i].expected)
            << "row " << i;
    }
}

TEST(TrustPolicyRules, GatekeeperAnswerFromStatusAndText) {
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(0, "rejected"), GatekeeperAnswer::accepted);
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(3, "x: rejected\nsource=Unnotarized Developer ID"),
              GatekeeperAnswer::refusedForGood);
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(3, "x: rejected (the code has been REVOKED)"),
              GatekeeperAnswer::refusedForGood);
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(3, "x: rejected\nsource=no usable signature"),
              GatekeeperAnswer::refused);
}

TEST(TrustPolicyBundles, MainExecutableFromTheInfoPlist) {
    TempDir dir;
    const auto named = testing::BundleBuilder("Editor").set("CFBundleExecutable", "Run").build(
        dir.path());
    EXPECT_EQ(TrustPolicy::mainExecutable(named), named / "Contents/MacOS/Run");
    const auto plain = testing::BundleBuilder("Viewer").build(dir.path());
    EXPECT_EQ(TrustPolicy::mainExecutable(plain), plain / "Contents/MacOS/Viewer");
    const auto slash = testing::BundleBuilder("Sly")
                           .set("CFBundleExecutable", "../../../bin/sh")
                           .withoutExecutable()
                           .build(dir.path());
    EXPECT_FALSE(TrustPolicy::mainExecutable(slash));
    const auto bare = testing::BundleBuilder("Bare").withoutInfo().build(dir.path());
    EXPECT_FALSE(TrustPolicy::mainExecutable(bare));
}

// --- Over the fake tools ---

class TrustPolicyTools : public ::testing::Test {
  protected:
    TempDir dir;
    FakeMacTools mac{dir.path() / "root"};
    std::filesystem::path app = testing::BundleBuilder("Editor").build(dir.path() / "a");
    std::filesystem::path other = testing::BundleBuilder("Editor").build(dir.path() / "b");

    SignatureTools tools() const { return SignatureTools::over(mac.tools()); }
    std::size_t verifyCalls() const {
        std::size_t count = 0;
        for (const auto& call : mac.calls(MacTool::codesign)) {
            count += !call.empty() && call.front() == "--verify";
        }
        return count;
    }
};

TEST_F(TrustPolicyTools, SystemStateOfEachKindOfSignature) {
    mac.signedCode(app, {.team = "ABCDE12345"});
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), teamState("ABCDE12345"));
    mac.signedCode(app, {.team = std::nullopt});
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), kNoTeamState);
    mac.unsignedCode(app);
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), kUnsignedState);
    mac.brokenSeal(app);
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), kInvalidState);
    // codesign with no opinion (exit 97, nothing we read): unknown, never valid nor invalid.
    EXPECT_EQ(TrustPolicy::systemState(tools(), other), kUnknownState);
}

TEST_F(TrustPolicyTools, TheFirstTeamLineDecides) {
    mac.signedCode(app);
    mac.when(MacTool::codesign, "-dvv " + app.string(),
             {.err = "Executable=" + app.string() +
                     "\nIdentifier=com.example.Editor\nTeamIdentifier=ABCDE12345\n"
                     "TeamIdentifier=ZZZZZ99999\n"});
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), teamState("ABCDE12345"));
}

TEST_F(TrustPolicyTools, AStrictOnlyComplaintIsForgivenWhenPlainVerificationPasses) {
    mac.signedCode(app);
    mac.when(MacTool::codesign, "--verify --deep --strict " + app.string(),
             {.err = app.string() + ": resource fork, Finder information, or similar detritus "
                                    "not allowed\n",
              .exitCode = 1});
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), teamState("ABCDE12345"));
    EXPECT_EQ(verifyCalls(), 2u);
}

TEST_F(TrustPolicyTools, AStrictComplaintOfAChangeIsNeverForgiven) {
    mac.signedCode(app);
    mac.when(MacTool::codesign, "--verify --deep --strict " + app.string(),
             {.err = app.string() + ": detritus not allowed\nfile modified: " + app.string() +
                     "/Contents/Resources/en.lproj\n",
              .exitCode = 1});
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), kInvalidState);
    EXPECT_EQ(verifyCalls(), 1u);
    // Nor is a strict-only complaint whose plain run fails too.
    mac.when(MacTool::codesign, "--verify --deep --strict " + app.string(),
             {.err = app.string() + ": detritus not allowed\n", .exitCode = 1});
    mac.when(MacTool::codesign, "--verify --deep " + app.string(),
             {.err = app.string() + ": a sealed resource is missing or invalid\n", .exitCode = 1});
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), kInvalidState);
}

TEST_F(TrustPolicyTools, AnAbsentOrFailingCodesignNeverGivesValid) {
    mac.signedCode(app);
    mac.remove(MacTool::codesign);
    EXPECT_EQ(TrustPolicy::systemState(tools(), app), kUnknownState);
    EXPECT_FALSE(TrustPolicy::satisfies(tools(), app, *TrustPolicy::developerIDRequirement(
                                                          "ABCDE12345"),
                                        false));
    EXPECT_FALSE(TrustPolicy::codeDirectoryHash(tools(), app));
    // An already stopped question does not run the tool and answers the same way.
    std::stop_source stop;
    stop.request_stop();
    FakeMacTools again(dir.path() / "again");
    again.signedCode(app);
    const auto stopped = SignatureTools::over(again.tools(), stop.get_token());
    EXPECT_EQ(TrustPolicy::systemState(stopped, app), kUnknownState);
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(stopped, app), GatekeeperAnswer::refusedForGood);
    EXPECT_TRUE(again.calls(MacTool::codesign).empty());
}

/// A codesign stand-in that has no answer for one bundle (for the reason given, to either
/// question) and calls every other bundle validly signed by "ABCDE12345".
class UnansweringCodesign : public CodeSignatureVerifier {
  public:
    UnansweringCodesign(std::filesystem::path silent, UnknownReason why, bool onlyDescribe)
        : silent_(std::move(silent)), why_(why), onlyDescribe_(onlyDescribe) {}

    SignatureVerification verify(const std::filesystem::path& code, const VerifyOptions&,
                                 std::stop_token, ChildProcessWatch*) const override {
        SignatureVerification answer;
        if (code == silent_ && !onlyDescribe_) {
            answer.whyUnknown = why_;
            return answer;
        }
        answer.status = SignatureStatus::valid;
        answer.whyUnknown.reset();
        return answer;
    }
    SignatureDescription describe(const std::filesystem::path& code, std::stop_token,
                                  ChildProcessWatch*) const override {
        SignatureDescription answer;
        if (code == silent_) {
            answer.whyUnknown = why_;
            return answer;
        }
        answer.status = DescriptionStatus::described;
        answer.whyUnknown.reset();
        answer.teamIdentifier = "ABCDE12345";
        return answer;
    }

  private:
    std::filesystem::path silent_;
    UnknownReason why_;
    bool onlyDescribe_;
};

// No answer from codesign about the installed copy (absent, could not run, timed out, output not
// read; to the verification or only to the description) never lets another developer's build in:
// the team its embedded signature names must be the payload's, and a copy whose embedded
// signature names none (unsigned, or broken) is not replaced at all.
TEST_F(TrustPolicyTools, AnUnknownInstalledCopyNeedsItsEmbeddedTeamOnTheBuild) {
    const testing::SigningChain chain({testing::kDeveloperIdIntermediateMarker},
                                      {testing::kDeveloperIdLeafMarker});
    auto embedded = [&](std::optional<std::string> team, bool corrupt) {
        testing::CodeSignatureSpec spec;
        spec.identifier = "com.example.Editor";
        spec.team = std::move(team);
        spec.chain = &chain;
        spec.corruptSignature = corrupt;
        return testing::signedExecutable(testing::codeSignatureBlob(spec));
    };
    struct Installed {
        const char* name;
        std::filesystem::path bundle;
        TrustDecision expected;
    };
    const std::vector<Installed> installs = {
        {"same team",
         testing::BundleBuilder("Editor")
             .set("CFBundleExecutable", "Editor")
             .executableBytes(embedded("ABCDE12345", false))
             .build(dir.path() / "same"),
         kAllowed},
        {"other team",
         testing::BundleBuilder("Editor")
             .set("CFBundleExecutable", "Editor")
             .executableBytes(embedded("ZZZZZ99999", false))
             .build(dir.path() / "other"),
         changed("ZZZZZ99999", "ABCDE12345")},
        {"no team", testing::BundleBuilder("Editor").build(dir.path() / "none"), kDowngrade},
        {"broken signature naming the team",
         testing::BundleBuilder("Editor")
             .set("CFBundleExecutable", "Editor")
             .executableBytes(embedded("ABCDE12345", true))
             .build(dir.path() / "broken"),
         kDowngrade},
    };
    const auto payload = testing::BundleBuilder("Editor").build(dir.path() / "payload");
    for (const auto why : {UnknownReason::toolNotAvailable, UnknownReason::couldNotRun,
                           UnknownReason::timedOut, UnknownReason::unreadableOutput}) {
        for (const bool onlyDescribe : {false, true}) {
            for (const auto& installed : installs) {
                SCOPED_TRACE(std::string(installed.name) + ", reason " +
                             std::to_string(static_cast<int>(why)) +
                             (onlyDescribe ? ", description only" : ""));
                SignatureTools tools;
                tools.verifier =
                    std::make_shared<UnansweringCodesign>(installed.bundle, why, onlyDescribe);
                const auto state = TrustPolicy::systemState(tools, installed.bundle);
                ASSERT_TRUE(std::holds_alternative<SignatureState::Unknown>(state.value));
                const TrustPolicy policy{[&](const std::filesystem::path& bundle) {
                    return TrustPolicy::systemState(tools, bundle);
                }};
                EXPECT_EQ(policy.decide(installed.bundle, payload), installed.expected);
            }
        }
    }
}

// The same through the codesign fake: no opinion on the installed copy, a valid build of
// another team: refused as a change of developer, where an invalid state would have allowed it.
TEST_F(TrustPolicyTools, CodesignWithoutAnAnswerKeepsTheDeveloperChangeCheck) {
    const testing::SigningChain chain({testing::kDeveloperIdIntermediateMarker},
                                      {testing::kDeveloperIdLeafMarker});
    testing::CodeSignatureSpec spec;
    spec.team = "ZZZZZ99999";
    spec.chain = &chain;
    const auto installed =
        testing::BundleBuilder("Editor")
            .set("CFBundleExecutable", "Editor")
            .executableBytes(testing::signedExecutable(testing::codeSignatureBlob(spec)))
            .build(dir.path() / "installed");
    mac.signedCode(app, {.team = "ABCDE12345"});
    EXPECT_EQ(TrustPolicy::systemState(tools(), installed), unknownState("ZZZZZ99999"));
    const TrustPolicy policy{[&](const std::filesystem::path& bundle) {
        return TrustPolicy::systemState(tools(), bundle);
    }};
    EXPECT_EQ(policy.decide(installed, app), changed("ZZZZZ99999", "ABCDE12345"));
    mac.signedCode(app, {.team = "ZZZZZ99999"});
    EXPECT_EQ(policy.decide(installed, app), kAllowed);
}

TEST_F(TrustPolicyTools, GatekeeperAnswers) {
    mac.gatekeeperAccepts(app, AssessmentType::execute);
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(tools(), app), GatekeeperAnswer::accepted);
    EXPECT_TRUE(TrustPolicy::passesGatekeeper(tools(), app));
    mac.gatekeeperRejects(app, AssessmentType::execute);  // Unnotarized Developer ID
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(tools(), app), GatekeeperAnswer::refusedForGood);
    mac.gatekeeperRejects(app, AssessmentType::execute, "no usable signature");
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(tools(), app), GatekeeperAnswer::refused);
    EXPECT_FALSE(TrustPolicy::passesGatekeeper(tools(), app));
    // Status 0 in a form we do not read is no acceptance.
    mac.when(MacTool::spctl, "--assess --type execute* " + app.string(), {.out = "looks fine\n"});
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(tools(), app), GatekeeperAnswer::refusedForGood);
    mac.remove(MacTool::spctl);
    EXPECT_EQ(TrustPolicy::gatekeeperAnswer(tools(), app), GatekeeperAnswer::refusedForGood);
}

TEST_F(TrustPolicyTools, InstallerAssessment) {
    const auto package = dir.write("Editor.pkg", "xar!");
    mac.gatekeeperAccepts(package, AssessmentType::install);
    EXPECT_TRUE(TrustPolicy::passesGatekeeperInstaller(tools(), package));
    EXPECT_FALSE(TrustPolicy::passesGatekeeperInstaller(tools(), app));  // no answer scripted
    mac.gatekeeperRejects(package, AssessmentType::install);
    EXPECT_FALSE(TrustPolicy::passesGatekeeperInstaller(tools(), package));
}

TEST_F(TrustPolicyTools, SatisfiesPassesTheRequirementAndTheNotary) {
    const auto requirement = *TrustPolicy::notarizedDeveloperIDRequirement("ABCDE12345");
    mac.signedCode(app);
    EXPECT_TRUE(TrustPolicy::satisfies(tools(), app, requirement, true));
    const auto calls = mac.calls(MacTool::codesign);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--verify", "--deep", "--strict",
                                                  "--check-notarization", "-R",
                                                  "=" + requirement, app.string()}));

    mac.when(MacTool::codesign, "--verify --deep --strict -R* " + app.string(),
             {.err = app.string() + ": failed to satisfy code requirement(s)\n", .exitCode = 3});
    EXPECT_FALSE(TrustPolicy::satisfies(tools(), app, requirement, false));
    EXPECT_FALSE(TrustPolicy::isNotarizedDeveloperID(tools(), other));

    mac.when(MacTool::codesign, "--verify --deep --strict -R* " + app.string(),
             {.err = app.string() + ": resource envelope is obsolete\n", .exitCode = 1});
    EXPECT_TRUE(TrustPolicy::satisfies(tools(), app, requirement, false));
}

TEST_F(TrustPolicyTools, IdentifierChangeOverTheTools) {
    mac.signedCode(app, {.identifier = "com.example.Editor", .team = "ABCDE12345"});
    mac.signedCode(other, {.identifier = "com.example.EditorPro", .team = "ABCDE12345"});
    EXPECT_EQ(TrustPolicy::identifierChange(tools(), app, other),
              (IdentifierChangeVerdict{IdentifierChangeVerdict::SameDeveloper{"ABCDE12345"}}));

    // The new copy is not notarised.
    mac.when(MacTool::codesign, "--verify --deep --strict --check-notarization -R* " +
                                    other.string(),
             {.err = other.string() + ": failed to satisfy code requirement(s)\n",
              .exitCode = 3});
    EXPECT_EQ(TrustPolicy::identifierChange(tools(), app, other), kUnproven);
    EXPECT_FALSE(TrustPolicy::verifiesInstallerApp(tools(), app, other));

    mac.signedCode(other, {.identifier = "com.example.EditorPro", .team = "ZZZZZ99999"});
    EXPECT_EQ(TrustPolicy::identifierChange(tools(), app, other), kDifferent);
    EXPECT_FALSE(TrustPolicy::verifiesInstallerApp(tools(), app, dir.path() / "missing.app"));

    mac.signedCode(app, {.identifier = "com.example.Editor", .team = "ABCDE"});
    EXPECT_EQ(TrustPolicy::identifierChange(tools(), app, other), kUnproven);
}

TEST_F(TrustPolicyTools, PackageSignatureOverPkgutil) {
    const auto package = dir.write("Editor.pkg", "xar!");
    mac.signedPackage(package, "Example Ltd", "ABCDE12345");
    EXPECT_EQ(TrustPolicy::installerSignature(tools(), package),
              (InstallerSignature{InstallerSignature::Signed{"ABCDE12345"}}));
    mac.unsignedPackage(package);
    EXPECT_EQ(TrustPolicy::installerSignature(tools(), package),
              (InstallerSignature{InstallerSignature::Unsigned{}}));
    mac.remove(MacTool::pkgutil);
    EXPECT_EQ(TrustPolicy::checkPackageSignature(tools(), package), TrustPolicy::PackageCheck{});
    EXPECT_EQ(TrustPolicy::installerSignature(tools(), package),
              (InstallerSignature{InstallerSignature::Invalid{}}));
}

TEST_F(TrustPolicyTools, PackageDecisionAndHandoffAssessmentOverTheTools) {
    const auto package = dir.write("Editor.PKG", "xar!");
    mac.signedCode(app, {.team = "ABCDE12345"}).signedPackage(package, "Example", "ABCDE12345");
    EXPECT_EQ(TrustPolicy::packageDecision(tools(), app, package), kAllowed);
    mac.signedPackage(package, "Other", "ZZZZZ99999");
    EXPECT_EQ(TrustPolicy::packageDecision(tools(), app, package),
              changed("ABCDE12345", "ZZZZZ99999"));
    mac.unsignedCode(app);
    EXPECT_EQ(TrustPolicy::packageDecision(tools(), app, package), kDowngrade);

    mac.gatekeeperAccepts(package, AssessmentType::install);
    EXPECT_TRUE(TrustPolicy::assessHandoffPayload(tools(), package));
    // An unsigned app is refused without asking Gatekeeper.
    mac.gatekeeperAccepts(app, AssessmentType::execute);
    EXPECT_FALSE(TrustPolicy::assessHandoffPayload(tools(), app));
    for (const auto& call : mac.calls(MacTool::spctl)) {
        EXPECT_NE(call.back(), app.string());
    }
    mac.signedCode(app);
    EXPECT_TRUE(TrustPolicy::assessHandoffPayload(tools(), app));
    mac.gatekeeperRejects(app, AssessmentType::execute, "no usable signature");
    EXPECT_FALSE(TrustPolicy::assessHandoffPayload(tools(), app));
}

TEST_F(TrustPolicyTools, SameSignedCodeNeedsEqualHashesAndEqualExecutables) {
    const auto copy = testing::BundleBuilder("Editor").build(dir.path() / "c");
    const auto changedCopy =
        testing::BundleBuilder("Editor").executableBytes("other bytes").build(dir.path() / "d");
    for (const auto& bundle : {app, copy, changedCopy}) {
        mac.signedCode(bundle);  // one code directory hash for all three
    }
    EXPECT_EQ(TrustPolicy::codeDirectoryHash(tools(), app)->size(), 20u);
    EXPECT_TRUE(TrustPolicy::sameSignedCode(tools(), app, copy));
    EXPECT_FALSE(TrustPolicy::sameSignedCode(tools(), app, changedCopy));

    mac.signedCode(copy, {.cdHash = "00112233445566778899aabbccddeeff00112233"});
    EXPECT_FALSE(TrustPolicy::sameSignedCode(tools(), app, copy));
    mac.unsignedCode(copy);
    EXPECT_FALSE(TrustPolicy::sameSignedCode(tools(), app, copy));
}

TEST_F(TrustPolicyTools, TheInstanceDecidesThroughItsStateReader) {
    std::vector<std::filesystem::path> asked;
    TrustPolicy policy{[&](const std::filesystem::path& bundle) {
        asked.push_back(bundle);
        return bundle == app ? teamState("ABCDE12345") : teamState("ZZZZZ99999");
    }};
    EXPECT_EQ(policy.decide(app, other), changed("ABCDE12345", "ZZZZZ99999"));
    EXPECT_EQ(asked, (std::vector<std::filesystem::path>{app, other}));
    EXPECT_FALSE(policy.allowsReplacing(app, other));
    EXPECT_TRUE(policy.allowsReplacing(other, other));
    EXPECT_FALSE(TrustPolicy{}.allowsReplacing(app, app));
}


// Every tool a trust question starts runs under the install's watch: its stop ends the tool's
// whole process group and the question answers as for a tool that failed.
TEST_F(TrustPolicyTools, AnInstallStopReachesEverySignatureTool) {
    const auto package = dir.write("Editor.pkg", "xar!");
    VerificationTurn turn(std::make_shared<ManualClock>());
    struct Case {
        const char* name;
        MacTool tool;
        std::function<void(const SignatureTools&)> ask;
    };
    const std::vector<Case> cases = {
        {"codesign", MacTool::codesign,
         [&](const SignatureTools& t) {
             EXPECT_EQ(TrustPolicy::systemState(t, app), kUnknownState);
         }},
        {"spctl", MacTool::spctl,
         [&](const SignatureTools& t) {
             EXPECT_EQ(TrustPolicy::gatekeeperAnswer(t, app), GatekeeperAnswer::refusedForGood);
         }},
        {"pkgutil", MacTool::pkgutil,
         [&](const SignatureTools& t) {
             EXPECT_EQ(TrustPolicy::checkPackageSignature(t, package), TrustPolicy::PackageCheck{});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallStop installStop;
        ChildProcessWatch watch(installStop.token(),
                                ChildProcessWatch::sized(InstallLimits::standard(), 0),
                                VerificationTurn::Precedence::install, turn);
        const testing::ToolSignal pidFile(dir.path() / (std::string(c.name) + ".pid"));
        mac.when(c.tool, "*",
                 {.hang = true,
                  .script = "sleep 600 </dev/null >/dev/null 2>&1 &\necho $! > " +
                            shellWord(pidFile.path().string())});
        std::jthread stopper([&] {
            const pid_t sleeper = testing::waitForPid(pidFile);
            installStop.request();
            EXPECT_TRUE(testing::waitUntilEnded(sleeper));
        });
        c.ask(SignatureTools::over(mac.tools(), {}, &watch));
        stopper.join();
        EXPECT_EQ(watch.interruption(), InstallInterruption::stopped());
    }
}

TEST_F(TrustPolicyTools, PkgutilWaitsForTheVerificationTurn) {
    const auto package = dir.write("Editor.pkg", "xar!");
    mac.signedPackage(package, "Example Ltd", "ABCDE12345");
    VerificationTurn turn(std::make_shared<ManualClock>());
    ChildProcessWatch watch({}, ChildProcessWatch::sized(InstallLimits::standard(), 0),
                            VerificationTurn::Precedence::background, turn);
    std::latch release(1);
    std::jthread holder([&] {
        turn.take(InstallChild::gatekeeper, 600, VerificationTurn::Precedence::background, {},
                  [&] { release.wait(); });
    });
    ASSERT_TRUE(turn.waitForLine(1));
    std::jthread check([&] {
        EXPECT_EQ(TrustPolicy::installerSignature(SignatureTools::over(mac.tools(), {}, &watch),
                                                  package),
                  (InstallerSignature{InstallerSignature::Signed{"ABCDE12345"}}));
    });
    ASSERT_TRUE(turn.waitForLine(2));
    EXPECT_TRUE(mac.calls(MacTool::pkgutil).empty());
    release.count_down();
    check.join();
    EXPECT_EQ(mac.calls(MacTool::pkgutil).size(), 1U);
}

}  // namespace
}  // namespace quellmark
