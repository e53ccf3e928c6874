// Self-tests of the fake macOS tools kit: what later tests rely on when they stand one up.

#include "tests/support/FakeMacTools.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "tests/support/PlistValue.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::FakeMacTools;
using testing::TempDir;

class FakeMacToolsTest : public ::testing::Test {
  protected:
    void TearDown() override { paths::setRootForTesting(std::nullopt); }

    CommandResult run(MacTool tool, std::vector<std::string> arguments) {
        auto outcome = mac.tools().run(tool, std::move(arguments), ToolRunOptions{30, 1 << 20, {}});
        if (!std::holds_alternative<CommandResult>(outcome)) {
            ADD_FAILURE() << toolName(tool) << " is not there";
            return {};
        }
        return std::get<CommandResult>(outcome);
    }

    TempDir dir;
    FakeMacTools mac{dir.path()};
};

TEST_F(FakeMacToolsTest, OneCallStandsUpTheToolsAtTheirMacPlaces) {
    paths::setRootForTesting(dir.path());
    const auto live = MacTools::live();
    for (MacTool tool : {MacTool::codesign, MacTool::spctl, MacTool::pkgutil, MacTool::installer,
                         MacTool::launchctl, MacTool::lsregister, MacTool::softwareupdate}) {
        SCOPED_TRACE(std::string(toolName(tool)));
        EXPECT_EQ(live.locate(tool), dir.path() / fs::path(macPaths(tool)[0]).relative_path());
        EXPECT_EQ(mac.tools().locate(tool), live.locate(tool));
    }
    for (MacTool tool : {MacTool::sqlite3, MacTool::mas, MacTool::msupdate, MacTool::osascript}) {
        EXPECT_EQ(mac.tools().locate(tool), std::nullopt) << toolName(tool);
    }

    EXPECT_EQ(run(MacTool::lsregister, {"-u", "/Applications/Old.app"}).status, 0);
    EXPECT_EQ(mac.calls(MacTool::lsregister),
              (std::vector<std::vector<std::string>>{{"-u", "/Applications/Old.app"}}));

    mac.remove(MacTool::lsregister);
    EXPECT_EQ(mac.tools().locate(MacTool::lsregister), std::nullopt);
}

TEST_F(FakeMacToolsTest, NewerRulesWinAndUnknownCallsHaveNoOpinion) {
    const auto app = dir / "Editor.app";
    EXPECT_EQ(run(MacTool::codesign, {"--verify", app.string()}).status, 97);

    mac.signedCode(app);
    EXPECT_EQ(run(MacTool::codesign, {"--verify", "--deep", app.string()}).status, 0);
    mac.unsignedCode(app);
    auto result = run(MacTool::codesign, {"--verify", "--deep", "--strict", app.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stderr, app.string() + ": code object is not signed at all\n");
    mac.when(MacTool::codesign, "--verify --deep " + app.string(), {.exitCode = 0});
    EXPECT_EQ(run(MacTool::codesign, {"--verify", "--deep", app.string()}).status, 0);
    EXPECT_EQ(run(MacTool::codesign, {"--verify", "--strict", app.string()}).status, 1);

    EXPECT_EQ(run(MacTool::spctl, {"--assess", "--type", "execute", app.string()}).status, 97);
    EXPECT_EQ(run(MacTool::pkgutil, {"--check-signature", app.string()}).status, 97);
    EXPECT_EQ(run(MacTool::spctl, {"--status"}).stdout, "assessments enabled\n");
}

TEST_F(FakeMacToolsTest, PackageSignaturesAndReceipts) {
    const auto signedPkg = dir / "Tool.pkg";
    const auto plainPkg = dir / "Plain.pkg";
    mac.signedPackage(signedPkg, "Example Ltd", "ABCDE12345").unsignedPackage(plainPkg);
    auto check = run(MacTool::pkgutil, {"--check-signature", signedPkg.string()});
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.stdout.find("Package \"Tool.pkg\":\n"), std::string::npos);
    EXPECT_NE(check.stdout.find("   Status: signed by a developer certificate issued by Apple for "
                                "distribution\n"),
              std::string::npos);
    EXPECT_NE(check.stdout.find("    1. Developer ID Installer: Example Ltd (ABCDE12345)\n"),
              std::string::npos);
    auto plain = run(MacTool::pkgutil, {"--check-signature", plainPkg.string()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.stdout.find("Status: no signature"), std::string::npos);

    EXPECT_EQ(run(MacTool::pkgutil, {"--pkgs=com\\.example\\..*"}).status, 1) << "no receipts yet";
    mac.receipt({.identifier = "com.example.tool",
                 .version = "2.1",
                 .installLocation = "Applications",
                 .directories = {"Tool.app", "Tool.app/Contents"},
                 .files = {"Tool.app/Contents/Info.plist"}})
        .receipt({.identifier = "org.other.pkg"});

    EXPECT_EQ(run(MacTool::pkgutil, {"--pkgs"}).stdout, "com.example.tool\norg.other.pkg\n");
    EXPECT_EQ(run(MacTool::pkgutil, {"--pkgs=com\\.example\\..*"}).stdout, "com.example.tool\n");
    EXPECT_EQ(run(MacTool::pkgutil, {"--pkgs=example"}).status, 1) << "whole identifiers only";

    auto info = testing::decodePlist(
        run(MacTool::pkgutil, {"--pkg-info-plist", "com.example.tool"}).stdout);
    EXPECT_EQ(info["pkgid"], testing::PlistValue("com.example.tool"));
    EXPECT_EQ(info["pkg-version"], testing::PlistValue("2.1"));
    EXPECT_EQ(info["volume"], testing::PlistValue("/"));
    EXPECT_EQ(info["install-location"], testing::PlistValue("Applications"));

    EXPECT_EQ(run(MacTool::pkgutil, {"--files", "com.example.tool"}).stdout,
              "Tool.app\nTool.app/Contents\nTool.app/Contents/Info.plist\n");
    EXPECT_EQ(run(MacTool::pkgutil, {"--files", "com.example.tool", "--only-dirs"}).stdout,
              "Tool.app\nTool.app/Contents\n");
    auto missing = run(MacTool::pkgutil, {"--files", "com.missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.stderr, "No receipt for 'com.missing' found at '/'.\n");
}

TEST_F(FakeMacToolsTest, ExpandsRealFlatPackages) {
    dir.write("src/Distribution", "<installer-gui-script/>\n");
    dir.write("src/tool.pkg/PackageInfo", "<pkg-info identifier=\"com.example.tool\"/>\n");
    const auto package = dir / "Tool.pkg";
    auto made = SystemCommandExecutor::run(
        CommandRequest("/usr/bin/bsdtar",
                       {"--format", "xar", "-cf", package.string(), "-C", (dir / "src").string(),
                        "Distribution", "tool.pkg"},
                       {}, 8192, 30));
    ASSERT_EQ(made.status, 0) << made.stderr;

    const auto out = dir / "expanded";
    EXPECT_EQ(run(MacTool::pkgutil, {"--expand", package.string(), out.string()}).status, 0);
    EXPECT_EQ(dir.read("expanded/tool.pkg/PackageInfo"),
              "<pkg-info identifier=\"com.example.tool\"/>\n");
    EXPECT_TRUE(fs::is_regular_file(out / "Distribution"));

    auto again = run(MacTool::pkgutil, {"--expand", package.string(), out.string()});
    EXPECT_EQ(again.status, 1) << "the destination must not exist yet";

    const auto notXar = dir.write("Fake.pkg", "PK\x03\x04 not a flat package");
    auto refused = run(MacTool::pkgutil, {"--expand", notXar.string(), (dir / "x").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(fs::exists(dir / "x")) << "a failed expansion leaves no folder";
}

TEST_F(FakeMacToolsTest, InstallerLaunchdAndSoftwareUpdate) {
    const auto package = dir.write("Tool.pkg", "xar!");
    auto installed = run(MacTool::installer, {"-pkg", package.string(), "-target", "/"});
    EXPECT_EQ(installed.status, 0);
    EXPECT_NE(installed.stdout.find("installer: The install was successful.\n"), std::string::npos);
    EXPECT_EQ(mac.calls(MacTool::installer),
              (std::vector<std::vector<std::string>>{{"-pkg", package.string(), "-target", "/"}}));
    EXPECT_EQ(run(MacTool::installer, {"-pkg", (dir / "none.pkg").string(), "-target", "/"}).status,
              1);

    mac.launchdJob({.label = "com.example.Editor.ShipIt",
                    .pid = 812,
                    .program = "/Applications/Ed \"x\".app/ShipIt"})
        .launchdJob({.label = "com.example.idle", .program = "/usr/libexec/idle"});
    EXPECT_EQ(run(MacTool::launchctl, {"list"}).stdout,
              "PID\tStatus\tLabel\n812\t0\tcom.example.Editor.ShipIt\n-\t0\tcom.example.idle\n");
    auto detail = run(MacTool::launchctl, {"list", "com.example.Editor.ShipIt"}).stdout;
    EXPECT_NE(detail.find("\t\"Program\" = \"/Applications/Ed \\\"x\\\".app/ShipIt\";\n"),
              std::string::npos);
    EXPECT_NE(detail.find("\t\"PID\" = 812;\n"), std::string::npos);
    EXPECT_EQ(run(MacTool::launchctl, {"print", "system/com.example.idle"}).status, 0);
    EXPECT_EQ(run(MacTool::launchctl, {"print", "system/com.example.gone"}).status, 113);
    EXPECT_EQ(run(MacTool::launchctl, {"remove", "com.example.idle"}).status, 0);
    EXPECT_NE(run(MacTool::launchctl, {"remove", "com.example.gone"}).status, 0);

    auto none = run(MacTool::softwareupdate, {"--list"});
    EXPECT_EQ(none.stderr, "No new software available.\n");
    mac.systemUpdates({{.label = "macOS Sonoma 14.4-23E214",
                        .title = "macOS Sonoma 14.4",
                        .version = "14.4",
                        .sizeKiB = 812000,
                        .action = "restart"}});
    auto listed = run(MacTool::softwareupdate, {"--list", "--include-config-data"}).stdout;
    EXPECT_NE(listed.find("* Label: macOS Sonoma 14.4-23E214\n\tTitle: macOS Sonoma 14.4, "
                          "Version: 14.4, Size: 812000KiB, Recommended: YES, Action: restart,\n"),
              std::string::npos);
}

}  // namespace
}  // namespace quellmark
