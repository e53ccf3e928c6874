// The values that cross the direct installer's boundary, the landed-code readings over the
// signature tools, and the standalone strict check under a child-process watch.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "QuellmarkCore/install/InstallerConfig.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::FakeMacTools;
using testing::TempDir;

TEST(InstallValues, IntentsIgnoreTheirStopAndResultsCompareByValue) {
    InstallIntent a{.trustOverridden = true, .acceptedIdentifier = "com.example.New"};
    InstallIntent b = a;
    b.stop = std::make_shared<InstallStop>();
    b.stop->request();
    EXPECT_EQ(a, b);
    b.isRollback = true;
    EXPECT_NE(a, b);
    b.isRollback = false;
    b.acceptedIdentifier.reset();
    EXPECT_NE(a, b);

    using R = InstallResult;
    EXPECT_NE((R{R::InstalledWithoutVersionChange{""}}),
              (R{R::InstalledWithoutVersionChange{"2.0"}}));
    EXPECT_NE((R{R::Installed{"2.0"}}), (R{R::InstalledWithoutVersionChange{"2.0"}}));
    EXPECT_NE((R{R::FailedAndRolledBack{"no room", true}}),
              (R{R::FailedAndRolledBack{"no room", false}}));
    EXPECT_EQ((R{R::BlockedByIdentityChange{"A", "B"}}), (R{R::BlockedByIdentityChange{"A", "B"}}));
    EXPECT_NE((R{R::SkippedRunning{}}), (R{R::Stopped{}}));
}

TEST(InstallValues, ConfigDefaultsRemoveTheReplacedCopyWhole) {
    TempDir dir;
    dir.write("old/Editor.app/Contents/Info.plist", "x");
    InstallerConfig config;
    config.removeReplacedCopy(dir / "old/Editor.app");
    EXPECT_FALSE(std::filesystem::exists(dir / "old/Editor.app"));
    EXPECT_EQ(config.limits, InstallLimits::standard());
    EXPECT_FALSE(config.landedCode.has_value());
}

class LandedCodeTools : public ::testing::Test {
  protected:
    TempDir dir;
    FakeMacTools mac{dir.path() / "root"};
    std::filesystem::path app = testing::BundleBuilder("Editor").build(dir.path() / "a");
};

TEST_F(LandedCodeTools, VerifiesOnlyAValidSignatureAndReadsItsIdentity) {
    const auto landed = LandedCode::system(SignatureTools::over(mac.tools()));
    mac.signedCode(app, {.team = "ABCDE12345"});
    EXPECT_TRUE(landed.verifies(app, nullptr));
    EXPECT_TRUE(landed.identity(app, nullptr).has_value());
    mac.signedCode(app, {.team = std::nullopt});
    EXPECT_TRUE(landed.verifies(app, nullptr));
    mac.unsignedCode(app);
    EXPECT_FALSE(landed.verifies(app, nullptr));
    EXPECT_EQ(landed.identity(app, nullptr), std::nullopt);
    mac.brokenSeal(app);
    EXPECT_FALSE(landed.verifies(app, nullptr));
}

TEST_F(LandedCodeTools, CodesignVerifierIsStrictBoundedAndStoppable) {
    mac.signedCode(app);
    EXPECT_TRUE(CodesignVerifier::verify(app, mac.tools()));
    EXPECT_EQ(mac.calls(MacTool::codesign).back(),
              (std::vector<std::string>{"--verify", "--deep", "--strict", app.string()}));
    mac.brokenSeal(app);
    EXPECT_FALSE(CodesignVerifier::verify(app, mac.tools()));
    EXPECT_FALSE(CodesignVerifier::verify(dir / "missing.app", mac.tools()));

    // A hanging tool is ended by the install's stop, and the watch remembers why.
    VerificationTurn turn(std::make_shared<ManualClock>());
    InstallStop installStop;
    ChildProcessWatch watch(installStop.token(),
                            ChildProcessWatch::sized(InstallLimits::standard(), 0),
                            VerificationTurn::Precedence::install, turn);
    const testing::ToolSignal started(dir / "started");
    mac.when(MacTool::codesign, "*",
             {.hang = true,
              .script = "echo up > " + shellWord(started.path().string())});
    std::jthread stopper([&] {
        started.wait();
        installStop.request();
    });
    EXPECT_FALSE(CodesignVerifier::verify(app, mac.tools(), &watch));
    EXPECT_EQ(watch.interruption(), InstallInterruption::stopped());

    mac.remove(MacTool::codesign);
    EXPECT_FALSE(CodesignVerifier::verify(app, mac.tools()));
}

}  // namespace
}  // namespace quellmark
