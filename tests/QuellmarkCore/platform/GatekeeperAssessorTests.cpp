#include "QuellmarkCore/platform/ToolGatekeeperAssessor.hpp"

#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quellmark {
namespace {

using testing::FakeMacTools;
using testing::TempDir;

const std::string kAssessedApp = "/Applications/Editor.app";

CommandResult assessorRan(int status, std::string err, std::string out = {}) {
    return CommandResult(status, std::move(out), std::move(err), 1 << 20);
}

TEST(GatekeeperAssessment, ReadsOnlyWhatTheToolDocuments) {
    struct Row {
        const char* name;
        CommandResult result;
        GatekeeperVerdict expected;
        std::optional<std::string> source;
    };
    const Row rows[] = {
        {"accepted",
         assessorRan(0, kAssessedApp +
                            ": accepted\nsource=Notarized Developer ID\norigin=Developer ID "
                            "Application: Example Ltd (ABCDE12345)\n"),
         GatekeeperVerdict::accepted, "Notarized Developer ID"},
        {"accepted, override",
         assessorRan(0, kAssessedApp + ": accepted\nsource=Notarized Developer ID\n"
                                       "override=security disabled\n"),
         GatekeeperVerdict::accepted, "Notarized Developer ID"},
        {"accepted on stdout",
         assessorRan(0, "", kAssessedApp + ": accepted\nsource=Apple System\n"),
         GatekeeperVerdict::accepted, "Apple System"},
        {"rejected, unnotarized",
         assessorRan(3, kAssessedApp + ": rejected\nsource=Unnotarized Developer ID\n"),
         GatekeeperVerdict::rejected, "Unnotarized Developer ID"},
        {"rejected with reason",
         assessorRan(3, kAssessedApp +
                            ": rejected (the code is valid but does not seem to be an app)\n"
                            "origin=Developer ID Application: Example Ltd (ABCDE12345)\n"),
         GatekeeperVerdict::rejected, std::nullopt},
        // Unknown: the status and the verdict disagree, or text we do not know.
        {"accepted but failed",
         assessorRan(3, kAssessedApp + ": accepted\n"),
         GatekeeperVerdict::unknown,
         {}},
        {"rejected but passed",
         assessorRan(0, kAssessedApp + ": rejected\n"),
         GatekeeperVerdict::unknown,
         {}},
        {"silent success", assessorRan(0, ""), GatekeeperVerdict::unknown, {}},
        {"two verdicts",
         assessorRan(0, kAssessedApp + ": accepted\n" + kAssessedApp + ": accepted\n"),
         GatekeeperVerdict::unknown,
         {}},
        {"another path", assessorRan(0, "/Other.app: accepted\n"), GatekeeperVerdict::unknown, {}},
        {"other verdict word",
         assessorRan(0, kAssessedApp + ": accepted maybe\n"),
         GatekeeperVerdict::unknown,
         {}},
        {"stray line",
         assessorRan(0, kAssessedApp + ": accepted\nsomething else\n"),
         GatekeeperVerdict::unknown,
         {}},
        {"tool error",
         assessorRan(1, kAssessedApp + ": invalid API object reference\n"),
         GatekeeperVerdict::unknown,
         {}},
        {"the fake's no-answer",
         assessorRan(97, "fake spctl: no scenario matches\n"),
         GatekeeperVerdict::unknown,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto answer = ToolGatekeeperAssessor::readAssessment(kAssessedApp, row.result);
        EXPECT_EQ(answer.verdict, row.expected);
        EXPECT_EQ(answer.whyUnknown.has_value(), row.expected == GatekeeperVerdict::unknown);
        if (row.expected != GatekeeperVerdict::unknown) {
            EXPECT_EQ(answer.source, row.source);
        }
        EXPECT_EQ(answer.output(), row.result.stderr + "\n" + row.result.stdout);
    }
}

TEST(GatekeeperSetting, ReadsTheStatusLines) {
    struct Row {
        const char* name;
        CommandResult result;
        std::optional<bool> assessments;
        std::optional<bool> developerID;
        bool known;
    };
    const Row rows[] = {
        {"both enabled", assessorRan(0, "", "assessments enabled\ndeveloper id enabled\n"), true,
         true, true},
        {"switched off", assessorRan(1, "", "assessments disabled\n"), false, std::nullopt, true},
        {"store only", assessorRan(0, "", "assessments enabled\ndeveloper id disabled\n"), true,
         false, true},
        {"later line wins", assessorRan(0, "assessments disabled\n", "  assessments enabled \n"),
         true, std::nullopt, true},
        {"stray line", assessorRan(0, "", "assessments enabled\nsomething new\n"), std::nullopt,
         std::nullopt, false},
        {"nothing said", assessorRan(0, ""), std::nullopt, std::nullopt, false},
        {"bad status", assessorRan(2, "", "assessments enabled\n"), std::nullopt, std::nullopt,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto setting = ToolGatekeeperAssessor::readSetting(row.result);
        EXPECT_EQ(setting.assessmentsEnabled, row.assessments);
        EXPECT_EQ(setting.developerIDEnabled, row.developerID);
        EXPECT_EQ(setting.whyUnknown.has_value(), !row.known);
    }
}

TEST(ToolGatekeeperAssessor, AsksTheToolAndReadsItsCannedAnswers) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto app = dir / "Editor.app";
    const auto package = dir / "Editor.pkg";
    const auto stranger = dir / "Stranger.app";
    mac.gatekeeperAccepts(app, AssessmentType::execute, "Notarized Developer ID",
                          "Developer ID Application: Example Ltd (ABCDE12345)")
        .gatekeeperRejects(package, AssessmentType::install)
        .gatekeeperSetting(true, false);
    const ToolGatekeeperAssessor assessor(mac.tools());

    auto accepted = assessor.assess(app, AssessmentType::execute);
    EXPECT_EQ(accepted.verdict, GatekeeperVerdict::accepted);
    EXPECT_EQ(accepted.origin, "Developer ID Application: Example Ltd (ABCDE12345)");
    EXPECT_EQ(
        mac.calls(MacTool::spctl).back(),
        (std::vector<std::string>{"--assess", "--type", "execute", "--verbose=2", app.string()}));

    auto rejected = assessor.assess(package, AssessmentType::install);
    EXPECT_EQ(rejected.verdict, GatekeeperVerdict::rejected);
    EXPECT_EQ(rejected.source, "Unnotarized Developer ID");
    EXPECT_NE(rejected.output().find("Unnotarized"), std::string::npos);

    // An assessment of another type, or of something the fake does not know: no opinion.
    EXPECT_EQ(assessor.assess(app, AssessmentType::install).verdict, GatekeeperVerdict::unknown);
    EXPECT_EQ(assessor.assess(stranger, AssessmentType::execute).verdict,
              GatekeeperVerdict::unknown);

    auto setting = assessor.setting();
    EXPECT_EQ(setting.assessmentsEnabled, true);
    EXPECT_EQ(setting.developerIDEnabled, false);
}

TEST(ToolGatekeeperAssessor, NoToolOrAHangingToolIsUnknown) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto app = dir / "Editor.app";
    mac.gatekeeperAccepts(app, AssessmentType::execute).remove(MacTool::spctl);
    const ToolGatekeeperAssessor absent(mac.tools());
    auto assessment = absent.assess(app, AssessmentType::execute);
    EXPECT_EQ(assessment.verdict, GatekeeperVerdict::unknown);
    EXPECT_EQ(assessment.whyUnknown, UnknownReason::toolNotAvailable);
    EXPECT_EQ(assessment.output(), "");
    auto setting = absent.setting();
    EXPECT_EQ(setting.assessmentsEnabled, std::nullopt);
    EXPECT_EQ(setting.whyUnknown, UnknownReason::toolNotAvailable);

    FakeMacTools hanging(dir / "other");
    hanging.when(MacTool::spctl, "*", {.hang = true});
    auto late = ToolGatekeeperAssessor(hanging.tools()).assess(app, AssessmentType::execute, 0.3);
    EXPECT_EQ(late.verdict, GatekeeperVerdict::unknown);
    EXPECT_EQ(late.whyUnknown, UnknownReason::timedOut);
}

TEST(ToolGatekeeperAssessor, RunsAsAGatekeeperChildUnderTheCallersWatch) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto app = dir / "Editor.app";
    mac.when(MacTool::spctl, "--assess *", {.hang = true});
    const ToolGatekeeperAssessor assessor(mac.tools());
    VerificationTurn turn(std::make_shared<ManualClock>());
    InstallStop stop;
    ChildProcessWatch watch(stop.token(),
                            [](InstallChild child) {
                                return child == InstallChild::gatekeeper ? 0.2 : 3600;
                            },
                            VerificationTurn::Precedence::install, turn);

    // The gatekeeper limit applies, not the time limit the caller named.
    const auto late = assessor.assess(app, AssessmentType::execute, 3600, {}, &watch);
    EXPECT_EQ(late.whyUnknown, UnknownReason::timedOut);
    EXPECT_EQ(watch.interruption(), InstallInterruption::overran(InstallChild::gatekeeper, 0.2));

    // The install's stop ends a running spctl; the first interruption stays the overrun.
    const testing::ToolSignal started(dir / "spctl.started");
    mac.when(MacTool::spctl, "--status *",
             {.hang = true,
              .script = "echo started > " + shellWord(started.path().string())});
    std::jthread stopper([&] {
        started.wait();
        stop.request();
    });
    EXPECT_THROW(assessor.setting({}, &watch), CancelledError);
    EXPECT_EQ(watch.interruption(), InstallInterruption::overran(InstallChild::gatekeeper, 0.2));
}

}  // namespace
}  // namespace quellmark
