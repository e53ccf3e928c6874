#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QuellmarkCore/outside/TerminalUpdateLauncher.hpp"
#include "QuellmarkCore/process/BackgroundReaper.hpp"
#include "QuellmarkCore/support/ShellWord.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using Route = AppStoreUpdateRoute::Route;

Route terminalRoute(std::string executable, std::vector<std::string> arguments) {
    return AppStoreUpdateRoute::Terminal{std::move(executable), std::move(arguments)};
}

TEST(TerminalUpdateLauncher, CommandOnlyForAKnownToolUpdatingADigitsID) {
    EXPECT_EQ(TerminalUpdateLauncher::command(terminalRoute("/opt/homebrew/bin/mas", {"update", "497799835"})),
              "'sudo' '/opt/homebrew/bin/mas' 'update' '497799835'");
    EXPECT_EQ(TerminalUpdateLauncher::command(terminalRoute("/usr/local/bin/mas", {"update", "1"})),
              "'sudo' '/usr/local/bin/mas' 'update' '1'");

    const std::vector<std::pair<const char*, Route>> refused = {
        {"store route", AppStoreUpdateRoute::AppStore{497799835}},
        {"in-app route", AppStoreUpdateRoute::InApp{497799835}},
        {"unknown executable", terminalRoute("/usr/bin/mas", {"update", "1"})},
        {"known path reached through ..", terminalRoute("/opt/homebrew/bin/../bin/mas", {"update", "1"})},
        {"other verb", terminalRoute("/opt/homebrew/bin/mas", {"install", "1"})},
        {"empty id", terminalRoute("/opt/homebrew/bin/mas", {"update", ""})},
        {"letter in id", terminalRoute("/opt/homebrew/bin/mas", {"update", "12a"})},
        {"shell text in id", terminalRoute("/opt/homebrew/bin/mas", {"update", "1; rm -rf ~"})},
        {"sign in id", terminalRoute("/opt/homebrew/bin/mas", {"update", "-1"})},
        {"one argument", terminalRoute("/opt/homebrew/bin/mas", {"update"})},
        {"three arguments", terminalRoute("/opt/homebrew/bin/mas", {"update", "1", "2"})},
    };
    for (const auto& [name, route] : refused) {
        EXPECT_EQ(TerminalUpdateLauncher::command(route), std::nullopt) << name;
    }
}

TEST(TerminalUpdateLauncher, EveryWordIsOneShellWord) {
    EXPECT_EQ(shellWord("it's"), "'it'\\''s'");
    EXPECT_EQ(shellWord(""), "''");
    // What the shell makes of the quoted words is exactly the words.
    testing::TempDir dir;
    const std::string word = "a 'b' $HOME `x` \"c\"";
    const fs::path out = dir / "out";
    const std::string script = "printf '%s' " + shellWord(word) + " > " + shellWord(out.string());
    ASSERT_EQ(std::system(("/bin/sh -c " + shellWord(script)).c_str()), 0);
    EXPECT_EQ(dir.read("out"), word);
}

TEST(TerminalUpdateLauncher, ScriptRemovesItselfBeforeItsCommand) {
    EXPECT_EQ(TerminalUpdateLauncher::scriptText("'sudo' 'x'"),
              "#!/bin/sh\n"
              "# Written by Quellmark for one command that needs your administrator password.\n"
              "rm -f -- \"$0\"\n"
              "rmdir -- \"$(dirname -- \"$0\")\" 2>/dev/null\n"
              "set -x\n"
              "'sudo' 'x'\n");
}

// A stand-in terminal: records its arguments, the script's text and the modes of the script and
// its folder, runs the script (which removes itself), then says it is done.
struct FakeTerminal {
    testing::TempDir dir;
    fs::path program = dir / "terminal";
    testing::ToolSignal done{dir / "done"};

    FakeTerminal() {
        const fs::path log = dir / "log";
        std::ofstream(program) << "#!/bin/sh\n"
                               << "log=" << shellWord(log.string()) << "\n"
                               << "printf '%s\\n' \"$@\" > \"$log\"\n"
                               << "stat -c %a \"$2\" >> \"$log\"\n"
                               << "stat -c %a \"$(dirname \"$2\")\" >> \"$log\"\n"
                               << "cat \"$2\" > \"$log.script\"\n"
                               << "PATH=" << shellWord((dir / "bin").string())
                               << ":/usr/bin:/bin /bin/sh \"$2\" >/dev/null 2>&1\n"
                               << "echo done > " << shellWord(done.path().string())
                               << "\n";
        fs::permissions(program, fs::perms::owner_all);
        fs::create_directory(dir / "bin");
        std::ofstream(dir / "bin" / "sudo") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > "
                                          << shellWord((dir / "log.sudo").string())
                                          << "\n";
        fs::permissions(dir / "bin" / "sudo", fs::perms::owner_all);
    }
};

TEST(TerminalUpdateLauncher, OpenWritesAPrivateScriptAndStartsTheTerminal) {
    FakeTerminal terminal;
    testing::TempDir temporary;
    const Route route = terminalRoute("/usr/local/bin/mas", {"update", "42"});
    ASSERT_TRUE(TerminalUpdateLauncher::open(
        route, TerminalHandoff::Terminal{terminal.program, "Fake"}, temporary.path()));
    terminal.done.wait();

    std::istringstream log(terminal.dir.read("log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "-e");
    const fs::path script = lines[1];
    EXPECT_EQ(script.filename(), "App Store update.command");
    EXPECT_EQ(script.parent_path().parent_path(), temporary.path());
    EXPECT_EQ(script.parent_path().filename().string().rfind("Quellmark-", 0), 0u);
    EXPECT_EQ(lines[2], "700");
    EXPECT_EQ(lines[3], "700");
    EXPECT_EQ(terminal.dir.read("log.script"),
              TerminalUpdateLauncher::scriptText("'sudo' '/usr/local/bin/mas' 'update' '42'"));
    EXPECT_EQ(terminal.dir.read("log.sudo"), "/usr/local/bin/mas\nupdate\n42\n");
    // The script removed itself and its folder when the shell started it.
    EXPECT_FALSE(fs::exists(script));
    EXPECT_FALSE(fs::exists(script.parent_path()));
}

TEST(TerminalUpdateLauncher, NothingWrittenWithoutACommandOrATerminal) {
    FakeTerminal terminal;
    testing::TempDir temporary;
    EXPECT_FALSE(TerminalUpdateLauncher::open(terminalRoute("/usr/local/bin/mas", {"update", "42"}),
                                              std::nullopt, temporary.path()));
    EXPECT_FALSE(TerminalUpdateLauncher::open(terminalRoute("/usr/local/bin/mas", {"update", "x"}),
                                              TerminalHandoff::Terminal{terminal.program, "Fake"},
                                              temporary.path()));
    // A terminal that cannot be started leaves nothing behind either.
    EXPECT_FALSE(TerminalUpdateLauncher::open(
        terminalRoute("/usr/local/bin/mas", {"update", "42"}),
        TerminalHandoff::Terminal{temporary / "missing-terminal", "Missing"}, temporary.path()));
    EXPECT_TRUE(fs::is_empty(temporary.path()));
    EXPECT_FALSE(fs::exists(terminal.dir / "log"));
}

}  // namespace
}  // namespace quellmark

namespace quellmark {
namespace {

// A terminal closed before its shell ran the script: once it ended, the shared reaper collects it
// and the script's folder goes with it.
TEST(TerminalUpdateLauncher, TheScriptsFolderGoesWhenTheTerminalEnds) {
    testing::TempDir dir;
    const fs::path program = dir / "closed-terminal";
    const testing::ToolSignal started(dir / "pid");
    std::ofstream(program) << "#!/bin/sh\n"
                           << "printf '%s\\n' \"$2\" > " << shellWord((dir / "script").string())
                           << "\necho $$ > " << shellWord(started.path().string()) << "\n";
    fs::permissions(program, fs::perms::owner_all);
    testing::TempDir temporary;
    ASSERT_TRUE(TerminalUpdateLauncher::open(terminalRoute("/usr/local/bin/mas", {"update", "42"}),
                                             TerminalHandoff::Terminal{program, "Closed"},
                                             temporary.path()));
    const pid_t pid = testing::waitForPid(started);
    ASSERT_TRUE(BackgroundReaper::shared().waitUntilCollected(pid));
    std::string script = dir.read("script");
    script.pop_back();
    EXPECT_EQ(fs::path(script).parent_path().parent_path(), temporary.path());
    EXPECT_FALSE(fs::exists(fs::path(script).parent_path()));
    EXPECT_TRUE(fs::is_empty(temporary.path()));
}

}  // namespace
}  // namespace quellmark
