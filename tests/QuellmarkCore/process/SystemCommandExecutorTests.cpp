#include "QuellmarkCore/process/SystemCommandExecutor.hpp"

#include "QuellmarkCore/process/BackgroundReaper.hpp"
#include "QuellmarkCore/process/CommandRunCore.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "tests/QuellmarkCore/process/FakeTools.hpp"
#include "tests/support/FakeTool.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

using testing::processState;
using testing::secondsSince;
using testing::simpleRequest;
using testing::TempDir;
using testing::waitUntilEnded;
using testing::writeScript;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

std::string fffd(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += kFFFD;
    return s;
}

struct OutputCase {
    const char* name;
    const char* script;
    std::int64_t limit;
    std::int32_t status;
    std::string stdoutText;
    std::string stderrText;
};

TEST(SystemCommandExecutor, StatusAndOutputTails) {
    const OutputCase cases[] = {
        {"both streams and exit code", "printf out; printf err >&2; exit 3", 8192, 3, "out", "err"},
        {"limit keeps the newest bytes", "printf 0123456789; printf abcdef >&2", 4, 0, "6789",
         "cdef"},
        {"limit 0 keeps nothing but the status", "printf hello; printf x >&2; exit 5", 0, 5, "",
         ""},
        {"character cut at the start of the tail", "printf 'a\\303\\251b'", 2, 0,
         std::string(kFFFD) + "b", ""},
        {"one replacement per invalid sequence", "printf 'a\\377\\376b\\342\\202c\\355\\240\\200d'",
         8192, 0, "a" + fffd(2) + "b" + fffd(1) + "c" + fffd(3) + "d", ""},
        {"long output over many passes keeps its end",
         "head -c 300000 /dev/zero | tr '\\000' a; printf END", 8, 0, "aaaaaEND", ""},
        {"ended by a signal from elsewhere", "printf before; kill -9 $$", 8192, 9, "before", ""},
        {"ended by SIGTERM", "kill -TERM $$", 8192, 15, "", ""},
        {"exit code 255", "exit 255", 8192, 255, "", ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tool = writeScript(dir, "tool", c.script);
        const CommandResult result = SystemCommandExecutor::run(simpleRequest(tool, c.limit));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.stdout, c.stdoutText);
        EXPECT_EQ(result.stderr, c.stderrText);
    }
}

TEST(SystemCommandExecutor, ArgumentsGoUnchangedAndEnvironmentIsMerged) {
    TempDir dir;
    ::setenv("QM_INHERITED", "kept", 1);
    const auto tool = writeScript(dir, "tool",
                                  "printf '%s|' \"$0\" \"$@\"; "
                                  "printf '%s|%s|%s' \"$PATH\" \"$QM_ADDED\" \"$QM_INHERITED\"");
    const CommandRequest request(tool, {"two words", "$HOME;rm -rf /", "*"},
                                 {{"PATH", "/custom"}, {"QM_ADDED", "x"}}, 8192, 30);
    const CommandResult result = SystemCommandExecutor::run(request);
    EXPECT_EQ(result.stdout, tool.string() + "|two words|$HOME;rm -rf /|*|/custom|x|kept");
    ::unsetenv("QM_INHERITED");
}

TEST(SystemCommandExecutor, StartFailuresStartNothing) {
    TempDir dir;
    const auto marker = dir / "started";
    const auto tool = writeScript(dir, "tool", "touch '" + marker.string() + "'");
    struct Case {
        const char* name;
        CommandRequest request;
        int code;
    };
    const Case cases[] = {
        {"zero byte in an argument", CommandRequest(tool, {std::string("a\0b", 3)}, {}, 8192, 30),
         EINVAL},
        {"zero byte in an environment value",
         CommandRequest(tool, {}, {{"QM", std::string("a\0b", 3)}}, 8192, 30), EINVAL},
        {"zero byte in the executable path",
         CommandRequest(std::filesystem::path(tool.string() + std::string("\0x", 2)), {}, {}, 8192,
                        30),
         EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SystemCommandExecutor::run(c.request);
            ADD_FAILURE() << "expected a PosixError";
        } catch (const PosixError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
}

TEST(SystemCommandExecutor, MissingProgramNamesPathAndReason) {
    bool observed = false;
    const CommandRequest request("/nonexistent/quellmark-tool", {}, {}, 8192, 30,
                                 CommandSpawnObserver([&](pid_t) { observed = true; }));
    try {
        SystemCommandExecutor::run(request);
        FAIL() << "expected a PosixError";
    } catch (const PosixError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_STREQ(
            e.what(),
            "Quellmark could not run /nonexistent/quellmark-tool: No such file or directory");
        ASSERT_TRUE(e.filePath().has_value());
        EXPECT_EQ(*e.filePath(), "/nonexistent/quellmark-tool");
    }
    EXPECT_FALSE(observed);
}

// The child must start clean whatever this process holds: leaked descriptors (opened without
// close-on-exec, as a careless library would), an ignored SIGPIPE and a blocked signal.
TEST(SystemCommandExecutor, ChildGetsOnlyStandardStreamsDefaultSignalsAndItsOwnGroup) {
    const int leakedFile = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    int leakedPipe[2];
    ASSERT_EQ(::pipe(leakedPipe), 0);
    ASSERT_GE(leakedFile, 0);

    struct sigaction ignore {
    }, previousPipe{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t usr1, previousMask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);

    // Each program reports on itself, started directly (no shell in between): `ls` lists the
    // descriptors it was given and the directory it reads (3, the lowest free one), `readlink`
    // names its standard input.
    pid_t group = 0;
    pid_t child = 0;
    const CommandSpawnObserver observer([&](pid_t pid) {
        child = pid;
        group = ::getpgid(pid);
    });
    const CommandResult listing = SystemCommandExecutor::run(
        CommandRequest("/bin/ls", {"-1", "/proc/self/fd"}, {}, 8192, 30, observer));
    const CommandResult input = SystemCommandExecutor::run(
        CommandRequest("/bin/readlink", {"/proc/self/fd/0"}, {}, 8192, 30));
    // The signal state is read by the program itself, started directly (no shell in between).
    const CommandResult result = SystemCommandExecutor::run(CommandRequest(
        "/bin/grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}, {}, 8192, 30));

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::close(leakedFile);
    ::close(leakedPipe[0]);
    ::close(leakedPipe[1]);

    EXPECT_EQ(listing.stdout, "0\n1\n2\n3\n");
    EXPECT_EQ(input.stdout, "/dev/null\n");
    EXPECT_EQ(group, child);
    EXPECT_EQ(result.status, 0);
    // glibc keeps its two reserved signals (32 and 33) out of every signal set and its spawn
    // leaves them ignored; no program can use them through the C library, so only the others count.
    unsigned long long blocked = ~0ULL, ignored = ~0ULL;
    ASSERT_EQ(
        std::sscanf(result.stdout.c_str(), "SigBlk:\t%llx\nSigIgn:\t%llx", &blocked, &ignored), 2)
        << result.stdout;
    const unsigned long long glibcReserved = (1ULL << 31) | (1ULL << 32);
    EXPECT_EQ(blocked, 0u);
    EXPECT_EQ(ignored & ~glibcReserved, 0u) << "SIGPIPE is bit " << (SIGPIPE - 1);
}

/// Records every signal a run sends, with its time, and delivers those it is told to.
struct SignalRecorder {
    std::mutex mutex;
    std::vector<std::pair<int, double>> sent;
    SteadyClock::time_point start = SteadyClock::now();
    bool deliverKill = true;
    bool deliverTerm = true;

    command_run::SignalSender sender() {
        return [this](pid_t pid, int signal) {
            {
                std::lock_guard lock(mutex);
                sent.emplace_back(signal, secondsSince(start));
            }
            const bool deliver = signal == SIGKILL   ? deliverKill
                                 : signal == SIGTERM ? deliverTerm
                                                     : true;
            if (deliver) {
                command_run::signalGroup(pid, signal);
            }
        };
    }
};

TEST(SystemCommandExecutor, EndingSendsTermThenKillToTheGroup) {
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"child ignores SIGTERM", "trap '' TERM; echo ready; while :; do sleep 1; done"},
        {"child dies on SIGTERM", "echo ready; exec sleep 30"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tool = writeScript(dir, "tool", c.script);
        pid_t child = 0;
        SignalRecorder recorder;
        const CommandRequest request(tool, {}, {}, 8192, 0.3,
                                     CommandSpawnObserver([&](pid_t pid) { child = pid; }));
        command_run::Cancellation cancellation;
        try {
            command_run::runCore(request, cancellation, command_run::kAbandonAfterSeconds,
                                 recorder.sender());
            ADD_FAILURE() << "expected timedOut";
        } catch (const CommandExecutionError& e) {
            EXPECT_EQ(e, CommandExecutionError::timedOut());
        }
        const double elapsed = secondsSince(recorder.start);
        ASSERT_EQ(recorder.sent.size(), 2u);
        EXPECT_EQ(recorder.sent[0].first, SIGTERM);
        EXPECT_EQ(recorder.sent[1].first, SIGKILL);
        EXPECT_GE(recorder.sent[0].second, 0.29);
        EXPECT_GE(recorder.sent[1].second - recorder.sent[0].second, 0.19);
        EXPECT_GE(elapsed, recorder.sent[1].second);
        EXPECT_EQ(processState(child), 0) << "the child was reaped before the call returned";
    }
}

// A pass that comes late (a loaded machine) finds the clock past a limit while the child's output
// already waits in the pipe: that output counts first, so the run is not called stalled.
TEST(SystemCommandExecutor, OutputWaitingInThePipeCountsBeforeTheStallAndFirstOutputLimits) {
    struct Case {
        const char* name;
        double stall;
        std::optional<double> firstOutput;
    };
    const Case cases[] = {
        {"stall", 5, std::nullopt},
        {"first output", 60, 5.0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ToolSignal wrote(dir / (std::string(c.name) + ".wrote"));
        const auto tool =
            writeScript(dir, "tool", "echo in time\necho wrote > '" + wrote.path().string() + "'");
        ManualClock clock;
        // The run's first sample falls between its start and its first pass: there the child's
        // output is left waiting in the pipe while the clock moves past the limit.
        bool moved = false;
        const CommandProgressProbe probe([&] {
            if (!moved) {
                moved = true;
                wrote.wait();
                clock.advance(std::chrono::seconds(10));
            }
            return std::uint64_t{0};
        });
        // Time passes while a child is being ended, so a run wrongly called stalled ends.
        std::vector<int> signals;
        const command_run::SignalSender sender = [&](pid_t pid, int signal) {
            signals.push_back(signal);
            clock.advance(std::chrono::seconds(1));
            command_run::signalGroup(pid, signal);
        };
        const CommandRequest request(tool, {}, {}, 8192, 600, std::nullopt, c.stall, probe,
                                     c.firstOutput);
        command_run::Cancellation cancellation;
        try {
            const CommandResult result = command_run::runCore(
                request, cancellation, command_run::kAbandonAfterSeconds, sender, clock);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.stdout, "in time\n");
        } catch (const CommandExecutionError& e) {
            ADD_FAILURE() << "called stalled after " << e.after() << " s";
        }
        EXPECT_TRUE(signals.empty());
    }
}

TEST(SystemCommandExecutor, ZeroTimeLimitEndsTheRunAtOnce) {
    TempDir dir;
    const auto tool = writeScript(dir, "tool", "exec sleep 30");
    // Had the limit not ended it, the child would have exited 0 after 30 s.
    EXPECT_THROW(SystemCommandExecutor::run(simpleRequest(tool, 8192, -1)), CommandExecutionError);
}

TEST(SystemCommandExecutor, GrandchildHoldingStdoutKeepsTheRunGoing) {
    TempDir dir;
    const auto tool = writeScript(dir, "tool", "(sleep 0.6; echo late) & echo early");
    const auto start = SteadyClock::now();
    const CommandResult result = SystemCommandExecutor::run(simpleRequest(tool));
    EXPECT_GE(secondsSince(start), 0.55);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdout, "early\nlate\n");
}

TEST(SystemCommandExecutor, TimeLimitEndsAGrandchildHoldingStdout) {
    TempDir dir;
    const auto pidFile = dir / "grandchild";
    const auto tool =
        writeScript(dir, "tool", "sleep 30 & echo $! > '" + pidFile.string() + "'; exit 0");
    EXPECT_THROW(SystemCommandExecutor::run(simpleRequest(tool, 8192, 0.4)), CommandExecutionError);
    const pid_t grandchild = std::stoi(dir.read("grandchild"));
    // It was re-parented when the script exited; whoever adopted it may leave a zombie.
    EXPECT_TRUE(waitUntilEnded(grandchild));
}

TEST(SystemCommandExecutor, StopBeforeTheStartStartsNothing) {
    TempDir dir;
    const auto marker = dir / "started";
    const auto tool = writeScript(dir, "tool", "touch '" + marker.string() + "'");

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(SystemCommandExecutor::run(simpleRequest(tool), stop.get_token()), CancelledError);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SystemCommandExecutor, CancellingDuringTheRunEndsAndReapsTheChild) {
    TempDir dir;
    const auto tool = writeScript(dir, "tool", "exec sleep 30");
    std::stop_source stop;
    pid_t child = 0;
    // Stop is asked for once the child exists; the run must then end it and reap it.
    const CommandRequest request(tool, {}, {}, 8192, 60, CommandSpawnObserver([&](pid_t pid) {
                                     child = pid;
                                     stop.request_stop();
                                 }));
    EXPECT_THROW(SystemCommandExecutor::run(request, stop.get_token()), CancelledError);
    ASSERT_NE(child, 0);
    EXPECT_EQ(processState(child), 0);
}

// A child that survives SIGKILL (stuck in the kernel) cannot be made here, so the run is told not
// to deliver SIGKILL: it must give up after the abandonment delay and leave the child to the
// background reaper, which collects it once it does die.
TEST(SystemCommandExecutor, ChildSurvivingKillIsAbandonedToTheReaper) {
    TempDir dir;
    // Neither signal reaches the child, so it outlives both however late it starts: a trap in the
    // script could lose the race with the terminate signal on a loaded machine.
    const auto tool = writeScript(dir, "tool", "exec sleep 30");
    pid_t child = 0;
    const CommandRequest request(tool, {}, {}, 8192, 0.2,
                                 CommandSpawnObserver([&](pid_t pid) { child = pid; }));
    SignalRecorder recorder;
    recorder.deliverTerm = false;
    recorder.deliverKill = false;
    command_run::Cancellation cancellation;
    EXPECT_THROW(command_run::runCore(request, cancellation, 0.3, recorder.sender()),
                 CommandExecutionError);
    const double elapsed = secondsSince(recorder.start);
    EXPECT_GE(elapsed, 0.2 + 0.3 + 0.2 - 0.05);
    ASSERT_NE(child, 0);
    EXPECT_NE(processState(child), 0);
    EXPECT_NE(processState(child), 'Z');

    ::kill(child, SIGKILL);
    // Only this process can reap its child: the entry vanishes only if the reaper waited for it.
    EXPECT_TRUE(BackgroundReaper::shared().waitUntilCollected(child));
}

TEST(SystemCommandExecutor, ManyRunsAtOnce) {
    TempDir dir;
    const auto tool = writeScript(dir, "tool", "sleep 0.2; echo $1");
    std::vector<std::jthread> threads;
    std::vector<std::string> outputs(8);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            outputs[i] =
                SystemCommandExecutor::run(CommandRequest(tool, {std::to_string(i)}, {}, 8192, 30))
                    .stdout;
        });
    }
    threads.clear();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(outputs[i], std::to_string(i) + "\n");
    }
}

}  // namespace
}  // namespace quellmark
