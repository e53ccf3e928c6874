#include "QuellmarkCore/platform/MacTools.hpp"

#include "QuellmarkCore/platform/Paths.hpp"
#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "tests/support/FakeMacTools.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::FakeMacTools;
using testing::FakeTool;
using testing::TempDir;
using namespace std::chrono_literals;

class MacToolsTest : public ::testing::Test {
  protected:
    void TearDown() override {
        paths::setRootForTesting(std::nullopt);
        ::unsetenv("QUELLMARK_TOOL_SPCTL");
    }
    TempDir dir;
};

TEST_F(MacToolsTest, LocatesToolsInsideThePlatformRootAndPrefersOverrides) {
    paths::setRootForTesting(dir.path());
    FakeTool codesign(dir / "usr/bin", "codesign");
    FakeTool secondMas(dir / "usr/local/bin", "mas");  // the second macOS place of mas
    FakeTool elsewhere(dir / "elsewhere", "spctl");

    const MacTools table;
    EXPECT_EQ(table.locate(MacTool::codesign), codesign.path());
    EXPECT_EQ(table.locate(MacTool::mas), secondMas.path());
    EXPECT_EQ(table.locate(MacTool::spctl), std::nullopt);

    EXPECT_EQ(MacTools({{MacTool::spctl, elsewhere.path()}}).locate(MacTool::spctl),
              elsewhere.path());
    // An override replaces the macOS place even when that one exists.
    EXPECT_EQ(MacTools({{MacTool::codesign, dir / "missing"}}).locate(MacTool::codesign),
              std::nullopt);
    // A relative override could resolve anywhere; it is ignored.
    EXPECT_EQ(MacTools({{MacTool::codesign, "codesign"}}).locate(MacTool::codesign),
              codesign.path());

    ::setenv("QUELLMARK_TOOL_SPCTL", elsewhere.path().c_str(), 1);
    EXPECT_EQ(MacTools::live().locate(MacTool::spctl), elsewhere.path());
}

TEST_F(MacToolsTest, AbsentOrUnusableToolIsNotAvailableAndNothingRuns) {
    paths::setRootForTesting(dir.path());
    dir.write("usr/sbin/pkgutil", "#!/bin/sh\nexit 0\n");  // not executable
    fs::create_directories(dir / "usr/sbin/spctl");        // a folder, not a program

    const MacTools table;
    for (MacTool tool : {MacTool::codesign, MacTool::pkgutil, MacTool::spctl}) {
        auto outcome = table.run(tool, {"--version"});
        ASSERT_TRUE(std::holds_alternative<ToolNotAvailable>(outcome)) << toolName(tool);
        const auto& absent = std::get<ToolNotAvailable>(outcome);
        EXPECT_EQ(absent.tool, tool);
        EXPECT_EQ(absent.lookedAt, dir.path() / fs::path(macPaths(tool)[0]).relative_path());
        EXPECT_EQ(absent.sentence(),
                  std::string(toolName(tool)) + " is not available on this system.");
    }
}

TEST_F(MacToolsTest, RunsWithTheArgumentListAsGiven) {
    FakeMacTools mac(dir.path());
    mac.when(MacTool::launchctl, "*", {.out = "listed\n", .err = "note\n", .exitCode = 4});
    const std::vector<std::string> arguments{"list", "a b", "'; rm -rf /'", "$(id)", ""};

    auto outcome = mac.tools().run(MacTool::launchctl, arguments);
    ASSERT_TRUE(std::holds_alternative<CommandResult>(outcome));
    const auto& result = std::get<CommandResult>(outcome);
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.stdout, "listed\n");
    EXPECT_EQ(result.stderr, "note\n");
    EXPECT_EQ(mac.calls(MacTool::launchctl), std::vector<std::vector<std::string>>{arguments});
}

TEST_F(MacToolsTest, OutputIsCappedAndEnvironmentPassed) {
    auto script = dir.write("bin/sqlite3", "#!/bin/sh\nprintf 'xxxxxxxx%s' \"$QUELLMARK_PROBE\"\n");
    fs::permissions(script, fs::perms(0755));
    const MacTools table({{MacTool::sqlite3, script}});

    auto result = std::get<CommandResult>(table.run(
        MacTool::sqlite3, {}, ToolRunOptions{std::nullopt, 4, {{"QUELLMARK_PROBE", "seen"}}}));
    EXPECT_EQ(result.stdout, "seen");  // the newest bytes are kept
}

TEST_F(MacToolsTest, HangingToolEndsAtItsLimitAndStopEndsItEarly) {
    // The tool never exits on its own: a run that returns at all was ended by its limit or stop.
    FakeMacTools mac(dir.path());
    mac.when(MacTool::softwareupdate, "*", {.hang = true});
    const auto tools = mac.tools();

    try {
        tools.run(MacTool::softwareupdate, {"--list"}, ToolRunOptions{0.3, 100, {}});
        FAIL() << "a hanging tool must not return a result";
    } catch (const CommandExecutionError& error) {
        EXPECT_EQ(error.kind(), CommandExecutionErrorKind::timedOut);
    }

    std::stop_source stop;
    // The second run's tool says it has started through a pipe; then it is stopped.
    const testing::ToolSignal started(dir.path() / "softwareupdate.started");
    mac.when(MacTool::softwareupdate, "*",
             {.hang = true, .script = "echo started > '" + started.path().string() + "'"});
    std::jthread canceller([&] {
        started.wait();
        stop.request_stop();
    });
    EXPECT_THROW(tools.run(MacTool::softwareupdate, {"--list"}, {}, stop.get_token()),
                 CancelledError);
}

TEST(MacToolsTable, EveryToolHasANamePlaceAndBoundedLimit) {
    for (MacTool tool : allMacTools()) {
        SCOPED_TRACE(std::string(toolName(tool)));
        ASSERT_FALSE(macPaths(tool).empty());
        for (auto place : macPaths(tool)) {
            EXPECT_TRUE(place.starts_with("/"));
            EXPECT_EQ(fs::path(place).filename(), toolName(tool));
        }
        EXPECT_GT(defaultTimeLimit(tool), 0);
        EXPECT_LE(defaultTimeLimit(tool), 3600);
    }
    EXPECT_EQ(overrideVariable(MacTool::softwareupdate), "QUELLMARK_TOOL_SOFTWAREUPDATE");
}

}  // namespace
}  // namespace quellmark
