#include "QuellmarkCore/platform/ToolCodeSignatureVerifier.hpp"

#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

namespace quellmark {
namespace {

using testing::FakeMacTools;
using testing::TempDir;

const std::string kApp = "/Applications/Editor.app";

CommandResult ran(int status, std::string err, std::string out = {}) {
    return CommandResult(status, std::move(out), std::move(err), 1 << 20);
}

TEST(CodeSignatureVerification, ReadsOnlyWhatTheToolDocuments) {
    const VerifyOptions plain;
    VerifyOptions withRequirement;
    withRequirement.requirement = "anchor apple generic";

    struct Row {
        const char* name;
        CommandResult result;
        VerifyOptions options;
        SignatureStatus expected;
    };
    const Row rows[] = {
        {"silent success", ran(0, ""), plain, SignatureStatus::valid},
        {"not signed",
         ran(1, kApp + ": code object is not signed at all\nIn architecture: arm64\n"), plain,
         SignatureStatus::notSigned},
        {"broken seal", ran(1, kApp + ": a sealed resource is missing or invalid\n"), plain,
         SignatureStatus::invalid},
        {"detritus",
         ran(1, kApp + ": resource fork, Finder information, or similar detritus not "
                       "allowed\n"),
         plain, SignatureStatus::invalid},
        {"requirement failed", ran(3, "test-requirement: code failed to satisfy\n"),
         withRequirement, SignatureStatus::requirementNotMet},
        // Everything below is text or a status the tool does not document for this call.
        {"success with chatter", ran(0, kApp + ": valid on disk\n"), plain,
         SignatureStatus::unknown},
        {"success on stdout", ran(0, "", "something\n"), plain, SignatureStatus::unknown},
        {"failure without text", ran(1, "\n"), plain, SignatureStatus::unknown},
        {"failure about another path", ran(1, "/Other.app: code object is not signed at all\n"),
         plain, SignatureStatus::unknown},
        {"failure without message", ran(1, kApp + ": \n"), plain, SignatureStatus::unknown},
        {"crash text", ran(1, "Segmentation fault\n"), plain, SignatureStatus::unknown},
        {"status 3 without requirement", ran(3, kApp + ": x\n"), plain, SignatureStatus::unknown},
        {"bad arguments", ran(2, "Usage: codesign ...\n"), plain, SignatureStatus::unknown},
        {"ended by a signal", ran(9, ""), plain, SignatureStatus::unknown},
        {"the fake's no-answer", ran(97, "fake codesign: no answer scripted\n"), plain,
         SignatureStatus::unknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto answer = ToolCodeSignatureVerifier::readVerification(kApp, row.options, row.result);
        EXPECT_EQ(answer.status, row.expected);
        EXPECT_EQ(answer.whyUnknown.has_value(), row.expected == SignatureStatus::unknown);
        if (row.expected == SignatureStatus::notSigned ||
            row.expected == SignatureStatus::invalid) {
            EXPECT_EQ(answer.complaint, row.result.stderr);
        }
    }
}

TEST(CodeSignatureDescription, ReadsKeyValueLinesStrictly) {
    const std::string full =
        "Executable=" + kApp +
        "/Contents/MacOS/Editor\nIdentifier=com.example.Editor\nFormat=app bundle with Mach-O "
        "universal (x86_64 arm64)\nCodeDirectory v=20500 size=1234 flags=0x10000(runtime) "
        "hashes=27+7 location=embedded\nSignature size=8979\nAuthority=Developer ID Application: "
        "Example Ltd (ABCDE12345)\nSealed Resources version=2 rules=13 files=10\n"
        "CDHash=3F2C8A41D0B7E6C59A1F4E2D8B0C7A6E5D4C3B2A\nTeamIdentifier=ABCDE12345\n"
        "TeamIdentifier=ZZZZZZZZZZ\n";
    auto described = ToolCodeSignatureVerifier::readDescription(kApp, ran(0, full));
    EXPECT_EQ(described.status, DescriptionStatus::described);
    EXPECT_EQ(described.whyUnknown, std::nullopt);
    EXPECT_EQ(described.identifier, "com.example.Editor");
    EXPECT_EQ(described.teamIdentifier, "ABCDE12345") << "the first team line decides";
    EXPECT_EQ(described.cdHash, "3f2c8a41d0b7e6c59a1f4e2d8b0c7a6e5d4c3b2a");

    auto adhoc = ToolCodeSignatureVerifier::readDescription(
        kApp, ran(0, "Identifier=a.out\nSignature=adhoc\nTeamIdentifier=not set\n"));
    EXPECT_EQ(adhoc.status, DescriptionStatus::described);
    EXPECT_EQ(adhoc.teamIdentifier, std::nullopt);
    EXPECT_EQ(adhoc.cdHash, std::nullopt);

    auto notSigned = ToolCodeSignatureVerifier::readDescription(
        kApp, ran(1, kApp + ": code object is not signed at all\n"));
    EXPECT_EQ(notSigned.status, DescriptionStatus::notSigned);

    struct Row {
        const char* name;
        CommandResult result;
    };
    const Row unknown[] = {
        {"no identifier", ran(0, "Executable=/x\nTeamIdentifier=ABCDE12345\n")},
        {"empty identifier", ran(0, "Identifier=\n")},
        {"a line without a key", ran(0, "Identifier=a\nWarning: something odd\n")},
        {"an indented line", ran(0, "Identifier=a\n  nested=1\n")},
        {"empty team", ran(0, "Identifier=a\nTeamIdentifier=\n")},
        {"hash that is not hex", ran(0, "Identifier=a\nCDHash=not-a-hash\n")},
        {"output on stdout", ran(0, "Identifier=a\n", "Identifier=b\n")},
        {"nothing said", ran(0, "")},
        {"other failure", ran(1, kApp + ": a sealed resource is missing or invalid\n")},
        {"bad arguments", ran(2, "Identifier=a\n")},
    };
    for (const auto& row : unknown) {
        SCOPED_TRACE(row.name);
        auto answer = ToolCodeSignatureVerifier::readDescription(kApp, row.result);
        EXPECT_EQ(answer.status, DescriptionStatus::unknown);
        EXPECT_EQ(answer.whyUnknown, UnknownReason::unreadableOutput);
        EXPECT_EQ(answer.teamIdentifier, std::nullopt);
    }
}

TEST(ToolCodeSignatureVerifier, AsksTheToolAndReadsItsCannedAnswers) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto good = dir / "Good.app";
    const auto bare = dir / "Bare.app";
    const auto broken = dir / "Broken.app";
    const auto silent = dir / "Silent.app";
    mac.signedCode(good, {.identifier = "com.example.Good", .team = "ABCDE12345"})
        .unsignedCode(bare)
        .brokenSeal(broken);
    const ToolCodeSignatureVerifier verifier(mac.tools());

    VerifyOptions notarised;
    notarised.checkNotarization = true;
    notarised.requirement = "anchor apple generic and notarized";
    EXPECT_EQ(verifier.verify(good, notarised).status, SignatureStatus::valid);
    EXPECT_EQ(
        mac.calls(MacTool::codesign).back(),
        (std::vector<std::string>{"--verify", "--deep", "--strict", "--check-notarization", "-R",
                                  "=anchor apple generic and notarized", good.string()}));
    auto description = verifier.describe(good);
    EXPECT_EQ(description.identifier, "com.example.Good");
    EXPECT_EQ(description.teamIdentifier, "ABCDE12345");
    EXPECT_EQ(mac.calls(MacTool::codesign).back(),
              (std::vector<std::string>{"-dvv", good.string()}));

    EXPECT_EQ(verifier.verify(bare).status, SignatureStatus::notSigned);
    EXPECT_EQ(verifier.describe(bare).status, DescriptionStatus::notSigned);
    auto seal = verifier.verify(broken, VerifyOptions{.strict = false});
    EXPECT_EQ(seal.status, SignatureStatus::invalid);
    EXPECT_NE(seal.complaint.find("a sealed resource is missing or invalid"), std::string::npos);
    EXPECT_EQ(verifier.describe(broken).status, DescriptionStatus::described);

    // Code the fake was told nothing about: the fake has no opinion, and neither do we.
    EXPECT_EQ(verifier.verify(silent).status, SignatureStatus::unknown);
    EXPECT_EQ(verifier.describe(silent).status, DescriptionStatus::unknown);
}

TEST(ToolCodeSignatureVerifier, NoToolOrAHangingToolIsUnknown) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto app = dir / "Editor.app";
    mac.signedCode(app).remove(MacTool::codesign);
    const ToolCodeSignatureVerifier absent(mac.tools());
    auto verification = absent.verify(app);
    EXPECT_EQ(verification.status, SignatureStatus::unknown);
    EXPECT_EQ(verification.whyUnknown, UnknownReason::toolNotAvailable);
    auto description = absent.describe(app);
    EXPECT_EQ(description.status, DescriptionStatus::unknown);
    EXPECT_EQ(description.whyUnknown, UnknownReason::toolNotAvailable);

    // The tool never exits on its own: an answer at all means the time limit ended it.
    FakeMacTools hanging((dir / "other").string());
    hanging.when(MacTool::codesign, "*", {.hang = true});
    auto late = ToolCodeSignatureVerifier(hanging.tools())
                    .verify(app, VerifyOptions{.timeoutSeconds = 0.3});
    EXPECT_EQ(late.status, SignatureStatus::unknown);
    EXPECT_EQ(late.whyUnknown, UnknownReason::timedOut);
}

/// Standard limits in miniature, so that a real hanging tool overruns in well under a second:
/// 0.1 s plus 300 s per gigabyte, about 0.4 s for a megabyte.
InstallLimits miniatureLimits() {
    return InstallLimits{{{InstallChild::signature, 0.1}}, {{InstallChild::signature, 300}}};
}

TEST(ToolCodeSignatureVerifier, RunsUnderTheCallersWatchWithLimitsScaledByBundleSize) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto app = dir / "Editor.app";
    dir.write("Editor.app/Contents/MacOS/Editor", std::string(1'000'000, 'x'));
    const double limit =
        miniatureLimits().seconds(InstallChild::signature, InstallLimits::allocatedBytes(app));
    VerificationTurn turn(std::make_shared<ManualClock>());
    const ToolCodeSignatureVerifier verifier(mac.tools());

    // A slow tool within its limit answers normally. Its limit is generous so that a loaded
    // machine starting the fake tool slowly cannot overrun it.
    mac.signedCode(app).when(MacTool::codesign, "--verify *",
                             {.delay = std::chrono::milliseconds(50)});
    const InstallLimits generous{{{InstallChild::signature, 600}}, {{InstallChild::signature, 300}}};
    ChildProcessWatch patient({}, ChildProcessWatch::sizedTo(generous, {app}),
                              VerificationTurn::Precedence::install, turn);
    EXPECT_EQ(verifier.verify(app, {}, {}, &patient).status, SignatureStatus::valid);
    EXPECT_EQ(patient.interruption(), std::nullopt);

    // A hanging one is ended at the watch's limit for this bundle (a time limit the caller gives
    // does not replace the watch's), answers unknown, and the watch keeps the overrun for the
    // install's sentence.
    mac.when(MacTool::codesign, "*", {.hang = true});
    ChildProcessWatch watch({}, ChildProcessWatch::sizedTo(miniatureLimits(), {app}),
                            VerificationTurn::Precedence::install, turn);
    const auto late = verifier.verify(app, VerifyOptions{.timeoutSeconds = 3600}, {}, &watch);
    EXPECT_EQ(late.status, SignatureStatus::unknown);
    EXPECT_EQ(late.whyUnknown, UnknownReason::timedOut);
    EXPECT_EQ(verifier.describe(app, {}, &watch).whyUnknown, UnknownReason::timedOut);
    EXPECT_EQ(watch.interruption(), InstallInterruption::overran(InstallChild::signature, limit));
}

TEST(ToolCodeSignatureVerifier, AStopEndsTheToolsWholeProcessGroupWithOrWithoutAWatch) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto app = dir / "Editor.app";
    const ToolCodeSignatureVerifier verifier(mac.tools());
    VerificationTurn turn(std::make_shared<ManualClock>());
    InstallStop installStop;
    ChildProcessWatch watch(installStop.token(),
                            ChildProcessWatch::sized(InstallLimits::standard(), 0),
                            VerificationTurn::Precedence::install, turn);
    std::stop_source callerStop;
    struct Case {
        const char* name;
        ChildProcessWatch* watch;
        std::function<void()> stop;
    };
    for (const auto& c : {Case{"the install's stop", &watch, [&] { installStop.request(); }},
                          Case{"the caller's stop, no watch", nullptr,
                               [&] { callerStop.request_stop(); }}}) {
        SCOPED_TRACE(c.name);
        // The tool's own child tells its pid and sleeps: only a signal to the group ends it.
        const testing::ToolSignal pidFile(dir.path() / (std::string(c.name) + ".pid"));
        mac.when(MacTool::codesign, "*",
                 {.hang = true,
                  .script = "sleep 600 </dev/null >/dev/null 2>&1 &\necho $! > " +
                            shellWord(pidFile.path().string())});
        std::jthread stopper([&] {
            const pid_t sleeper = testing::waitForPid(pidFile);
            c.stop();
            EXPECT_TRUE(testing::waitUntilEnded(sleeper));
        });
        EXPECT_THROW(verifier.verify(app, {}, callerStop.get_token(), c.watch), CancelledError);
    }
    EXPECT_EQ(watch.interruption(), InstallInterruption::stopped());
}

TEST(ToolCodeSignatureVerifier, SignatureToolsTakeTheTurnInstallWorkFirst) {
    TempDir dir;
    FakeMacTools mac(dir.path());
    const auto early = dir / "Early.app";
    const auto urgent = dir / "Urgent.app";
    const auto stopped = dir / "Stopped.app";
    mac.signedCode(early).signedCode(urgent).signedCode(stopped);
    const ToolCodeSignatureVerifier verifier(mac.tools());
    VerificationTurn turn(std::make_shared<ManualClock>());
    const auto limit = ChildProcessWatch::sized(InstallLimits::standard(), 0);
    ChildProcessWatch background({}, limit, VerificationTurn::Precedence::background, turn);
    ChildProcessWatch install({}, limit, VerificationTurn::Precedence::install, turn);
    InstallStop stop;
    ChildProcessWatch cancelled(stop.token(), limit, VerificationTurn::Precedence::install, turn);

    std::latch release(1);
    std::jthread holder([&] {
        turn.take(InstallChild::gatekeeper, 600, VerificationTurn::Precedence::background, {},
                  [&] { release.wait(); });
    });
    ASSERT_TRUE(turn.waitForLine(1));
    std::jthread backgroundCheck([&] {
        EXPECT_EQ(verifier.verify(early, {}, {}, &background).status, SignatureStatus::valid);
    });
    ASSERT_TRUE(turn.waitForLine(2));
    std::jthread installCheck([&] {
        EXPECT_EQ(verifier.verify(urgent, {}, {}, &install).status, SignatureStatus::valid);
    });
    ASSERT_TRUE(turn.waitForLine(3));
    std::jthread cancelledCheck(
        [&] { EXPECT_THROW(verifier.verify(stopped, {}, {}, &cancelled), CancelledError); });
    ASSERT_TRUE(turn.waitForLine(4));
    EXPECT_EQ(turn.line(), (std::vector{VerificationTurn::Precedence::background,
                                        VerificationTurn::Precedence::install,
                                        VerificationTurn::Precedence::install,
                                        VerificationTurn::Precedence::background}));

    // A stopped waiter leaves while the holder still holds, and its tool never starts.
    stop.request();
    cancelledCheck.join();
    EXPECT_TRUE(mac.calls(MacTool::codesign).empty());

    release.count_down();
    holder.join();
    backgroundCheck.join();
    installCheck.join();
    const auto calls = mac.calls(MacTool::codesign);
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].back(), urgent.string());  // went ahead of the earlier background check
    EXPECT_EQ(calls[1].back(), early.string());
}

}  // namespace
}  // namespace quellmark
