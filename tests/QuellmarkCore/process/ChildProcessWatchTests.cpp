#include "QuellmarkCore/process/ChildProcessWatch.hpp"
#include "QuellmarkCore/process/CommandExecutionError.hpp"
#include "QuellmarkCore/process/PosixError.hpp"
#include "QuellmarkCore/process/InstallLimits.hpp"
#include "QuellmarkCore/process/VerificationTurn.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "tests/QuellmarkCore/process/FakeTools.hpp"
#include "tests/support/FakeTool.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <fstream>
#include <future>
#include <latch>
#include <limits>
#include <optional>
#include <thread>

namespace quellmark {
namespace {

using testing::TempDir;
using testing::waitUntilEnded;
using testing::writeScript;
using Precedence = VerificationTurn::Precedence;

constexpr double kInfiniteSeconds = std::numeric_limits<double>::infinity();

TEST(InstallLimitsTests, LimitsGrowWithDecimalGigabytesFromEachChildsFloor) {
    struct Case {
        InstallChild child;
        std::int64_t bytes;
        double seconds;
    };
    const auto& standard = InstallLimits::standard();
    for (const auto& c : std::vector<Case>{{InstallChild::backup, 0, 120},
                                           {InstallChild::stage, 0, 120},
                                           {InstallChild::signature, 0, 600},
                                           {InstallChild::gatekeeper, 0, 600},
                                           {InstallChild::backup, 3'500'000'000, 750},
                                           {InstallChild::stage, 3'500'000'000, 435},
                                           {InstallChild::signature, 3'500'000'000, 915},
                                           {InstallChild::gatekeeper, 3'500'000'000, 915},
                                           {InstallChild::backup, -5'000'000'000, 120}}) {
        EXPECT_DOUBLE_EQ(standard.seconds(c.child, c.bytes), c.seconds)
            << rawValue(c.child) << " at " << c.bytes;
    }
    // Missing entries: a floor of 120 and nothing per gigabyte.
    const InstallLimits partial{{{InstallChild::stage, 10}}, {{InstallChild::backup, 20}}};
    EXPECT_DOUBLE_EQ(partial.seconds(InstallChild::backup, 2'000'000'000), 160);
    EXPECT_DOUBLE_EQ(partial.seconds(InstallChild::stage, 2'000'000'000), 10);
    const auto flat = InstallLimits::flat(30);
    for (const auto child : kAllInstallChildren) {
        EXPECT_DOUBLE_EQ(flat.seconds(child, 9'000'000'000), 30);
        EXPECT_EQ(installChildFromRaw(rawValue(child)), child);
    }
    EXPECT_TRUE(flat.perGigabyte.empty());
    EXPECT_EQ(installChildFromRaw("Signature"), std::nullopt);
}

TEST(InstallLimitsTests, AllocatedBytesCountAllocatedNotLogicalSizeOfFilesBelowTheRoot) {
    TempDir dir;
    const auto bundle = dir / "Some.app";
    const auto dense = dir.write("Some.app/Contents/MacOS/Some", std::string(8192, 'x'));
    const auto hidden = dir.write("Some.app/Contents/.hidden", std::string(5000, 'y'));
    const auto sparse = dir.write("Some.app/Contents/Resources/sparse", "");
    std::filesystem::resize_file(sparse, 50'000'000);
    std::filesystem::create_symlink(dense, dir / "Some.app/Contents/link");

    std::int64_t expected = 0;
    for (const auto& file : {dense, hidden, sparse}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        expected += static_cast<std::int64_t>(info.st_blocks) * 512;
    }
    const auto measured = InstallLimits::allocatedBytes(bundle);
    EXPECT_EQ(measured, expected);
    EXPECT_GE(measured, 8192 + 5000);
    EXPECT_LT(measured, 50'000'000);  // the sparse file's logical size is not counted
    EXPECT_EQ(InstallLimits::allocatedBytes(dense), 0);
    EXPECT_EQ(InstallLimits::allocatedBytes(dir / "missing"), 0);
}

TEST(InstallLimitsTests, InterruptionsSayWhatRanTooLongInWholeMinutes) {
    struct Case {
        InstallInterruption interruption;
        std::string sentence;
    };
    for (const auto& c : std::vector<Case>{
             {InstallInterruption::overran(InstallChild::backup, 90),
              "Backing up the installed copy took longer than 1 minute, so Quellmark stopped the "
              "update"},
             {InstallInterruption::overran(InstallChild::stage, 30),
              "Copying the new version into place took longer than 1 minute, so Quellmark "
              "stopped the update"},
             {InstallInterruption::overran(InstallChild::signature, 600),
              "Checking the code signature took longer than 10 minutes, so Quellmark stopped "
              "the update"},
             {InstallInterruption::overran(InstallChild::gatekeeper, 915),
              "Gatekeeper took longer than 15 minutes to answer, so Quellmark stopped the "
              "update"},
             {InstallInterruption::stopped(), "Cancelled"}}) {
        EXPECT_EQ(c.interruption.sentence(), c.sentence);
    }
    EXPECT_EQ(InstallInterruption::overran(InstallChild::stage, 5),
              InstallInterruption::overran(InstallChild::stage, 5));
    EXPECT_NE(InstallInterruption::overran(InstallChild::stage, 5),
              InstallInterruption::overran(InstallChild::stage, 6));
    EXPECT_NE(InstallInterruption::overran(InstallChild::stage, 5),
              InstallInterruption::overran(InstallChild::backup, 5));
    EXPECT_NE(InstallInterruption::overran(InstallChild::stage, 5), InstallInterruption::stopped());
}

TEST(InstallLimitsTests, CommitAndRequestExcludeEachOther) {
    InstallStop stop;
    EXPECT_TRUE(stop.commit());
    EXPECT_FALSE(stop.request());
    EXPECT_FALSE(stop.isRequested());
    EXPECT_FALSE(stop.token().stop_requested());
    stop.release();
    EXPECT_TRUE(stop.request());
    EXPECT_TRUE(stop.isRequested());
    EXPECT_TRUE(stop.token().stop_requested());
    EXPECT_FALSE(stop.commit());
    EXPECT_TRUE(stop.request());  // final: asking again changes nothing
}

/// An executor that records what it was asked to run and answers exit status 0.
struct RecordingExecutor {
    std::vector<CommandRequest> requests;
    std::vector<bool> stopWasRequested;

    ChildProcessWatch::Execute execute() {
        return [this](const CommandRequest& request, std::stop_token stop) {
            requests.push_back(request);
            stopWasRequested.push_back(stop.stop_requested());
            return CommandResult{};
        };
    }
};

TEST(ChildProcessWatchTests, RequestsCarryTheChildsLimitAndTheOutputCap) {
    struct Case {
        double limit;
        double timeout;
    };
    VerificationTurn turn(std::make_shared<ManualClock>());
    for (const auto& c : std::vector<Case>{{915, 915},
                                           {0, 0},
                                           {-3, 0},
                                           {std::nan(""), 0},
                                           {kInfiniteSeconds, kInfiniteSeconds}}) {
        RecordingExecutor recorder;
        ChildProcessWatch watch({}, [&](InstallChild) { return c.limit; }, Precedence::install,
                                turn, recorder.execute());
        watch.run(InstallChild::signature, "/usr/bin/codesign", {"--verify", "/A.app"});
        ASSERT_EQ(recorder.requests.size(), 1U);
        const auto& request = recorder.requests[0];
        EXPECT_EQ(request.timeoutSeconds(), c.timeout) << c.limit;
        EXPECT_EQ(request.executable(), "/usr/bin/codesign");
        EXPECT_EQ(request.arguments(), (std::vector<std::string>{"--verify", "/A.app"}));
        EXPECT_TRUE(request.environment().empty());
        EXPECT_EQ(request.outputLimit(), 65'536);
        EXPECT_FALSE(request.stallTimeoutSeconds().has_value());
    }
    // Limits sized to the bundles in play.
    RecordingExecutor recorder;
    ChildProcessWatch sized({}, ChildProcessWatch::sized(InstallLimits::standard(), 3'500'000'000),
                            Precedence::install, turn, recorder.execute());
    sized.run(InstallChild::gatekeeper, "/usr/sbin/spctl", {});
    sized.run(InstallChild::backup, "/usr/bin/ditto", {});
    EXPECT_EQ(recorder.requests.at(0).timeoutSeconds(), 915);
    EXPECT_EQ(recorder.requests.at(1).timeoutSeconds(), 750);
}

TEST(ChildProcessWatchTests, SizedToTheLargestBundleMeasuredOnceOnFirstUse) {
    TempDir dir;
    dir.write("Big.app/Contents/payload", std::string(2'000'000, 'b'));
    dir.write("Small.app/Contents/payload", std::string(4096, 's'));
    const auto big = InstallLimits::allocatedBytes(dir / "Big.app");
    const auto small = InstallLimits::allocatedBytes(dir / "Small.app");
    const auto& standard = InstallLimits::standard();

    const auto none = ChildProcessWatch::sizedTo(standard, {});
    EXPECT_DOUBLE_EQ(none(InstallChild::backup), 120);
    const auto limit = ChildProcessWatch::sizedTo(standard, {dir / "Small.app", dir / "Big.app"});
    // Measured on first use, not when the limit is made; growth after that is not seen.
    dir.write("Small.app/Contents/more", std::string(4096, 'm'));
    const double first = limit(InstallChild::backup);
    EXPECT_DOUBLE_EQ(first, standard.seconds(InstallChild::backup, std::max(big, small)));
    EXPECT_NE(first, standard.seconds(InstallChild::backup, big + small));  // not the sum
    dir.write("Big.app/Contents/more", std::string(3'000'000, 'm'));
    EXPECT_DOUBLE_EQ(limit(InstallChild::backup), first);
    EXPECT_DOUBLE_EQ(limit(InstallChild::signature),
                     standard.seconds(InstallChild::signature, big));
}

TEST(ChildProcessWatchTests, WithoutAWatchAToolStillGetsTheStandardLimitAndTheCallersStop) {
    TempDir dir;
    const auto codesign =
        writeScript(dir, "codesign", "echo \"$@\" > \"$0.args\"\nsleep 600 &\necho $! > \"$0.pid\"\nwait");
    const testing::ToolSignal pidFile(dir / "codesign.pid");
    std::stop_source stop;
    std::optional<InstallInterruption> thrown;
    std::jthread check([&] {
        try {
            ChildProcessWatch::run(nullptr, InstallChild::signature, codesign.string(),
                                   {"--verify", "x"}, stop.get_token());
        } catch (const InstallInterruption& interruption) {
            thrown = interruption;
        }
    });
    const pid_t sleeper = testing::waitForPid(pidFile);
    ASSERT_GT(sleeper, 0);
    stop.request_stop();
    check.join();
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(*thrown, InstallInterruption::stopped());
    // The stop reached the tool's whole process group, not only the script.
    EXPECT_TRUE(waitUntilEnded(sleeper));

    // With a current watch the static run goes through it, its limit included.
    RecordingExecutor recorder;
    VerificationTurn turn(std::make_shared<ManualClock>());
    ChildProcessWatch watch({}, ChildProcessWatch::sized(InstallLimits::standard(), 2'000'000'000),
                            Precedence::background, turn, recorder.execute());
    ChildProcessWatch::run(&watch, InstallChild::gatekeeper, "/usr/sbin/spctl", {}, {});
    EXPECT_EQ(recorder.requests.at(0).timeoutSeconds(), 780);
}

TEST(ChildProcessWatchTests, AnInstallStopReachesTheToolAndIsRecordedFirst) {
    TempDir dir;
    const auto spctl = writeScript(dir, "spctl", "sleep 600 &\necho $! > \"$0.pid\"\nwait");
    const testing::ToolSignal pidFile(dir / "spctl.pid");
    InstallStop stop;
    VerificationTurn turn(std::make_shared<ManualClock>());
    ChildProcessWatch watch(stop.token(), ChildProcessWatch::sized(InstallLimits::standard(), 0),
                            Precedence::install, turn);
    std::jthread check([&] {
        EXPECT_THROW(watch.run(InstallChild::gatekeeper, spctl.string(), {"--assess"}),
                     InstallInterruption);
    });
    const pid_t sleeper = testing::waitForPid(pidFile);
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(stop.request());
    check.join();
    EXPECT_TRUE(waitUntilEnded(sleeper));
    EXPECT_EQ(watch.interruption(), InstallInterruption::stopped());
}

TEST(ChildProcessWatchTests, OverrunsEndTheToolAndTheFirstInterruptionIsKept) {
    TempDir dir;
    const auto codesign = writeScript(dir, "codesign", "sleep 600 &\necho $! > \"$0.pid\"\nwait");
    const auto spctl = writeScript(dir, "spctl", "exec sleep 600");
    const auto answering = writeScript(dir, "answering-codesign", "echo valid\nexit 3");
    std::stop_source stop;
    VerificationTurn turn(std::make_shared<ManualClock>());
    // The limit is generous while a tool answers (a loaded machine may be slow to start one) and
    // short for the tools that hang, which overrun however long they are given.
    double signatureLimit = 600;
    ChildProcessWatch watch(
        stop.get_token(),
        [&signatureLimit](InstallChild child) {
            return child == InstallChild::signature ? signatureLimit : 0.4;
        },
        Precedence::install, turn);

    // A tool within its limit answers normally, failing status included.
    const auto answer = watch.run(InstallChild::signature, answering.string(), {});
    EXPECT_EQ(answer.status, 3);
    EXPECT_EQ(answer.stdout, "valid\n");
    EXPECT_EQ(watch.interruption(), std::nullopt);

    signatureLimit = 0.3;

    try {
        watch.run(InstallChild::signature, codesign.string(), {});
        ADD_FAILURE() << "a hanging codesign must overrun";
    } catch (const InstallInterruption& interruption) {
        EXPECT_EQ(interruption, InstallInterruption::overran(InstallChild::signature, 0.3));
    }
    pid_t sleeper = 0;
    std::ifstream(dir / "codesign.pid") >> sleeper;
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(waitUntilEnded(sleeper));

    try {
        watch.run(InstallChild::gatekeeper, spctl.string(), {});
        ADD_FAILURE() << "a hanging spctl must overrun";
    } catch (const InstallInterruption& interruption) {
        EXPECT_EQ(interruption, InstallInterruption::overran(InstallChild::gatekeeper, 0.4));
    }
    stop.request_stop();
    EXPECT_THROW(watch.run(InstallChild::signature, answering.string(), {}), InstallInterruption);
    EXPECT_EQ(watch.interruption(), InstallInterruption::overran(InstallChild::signature, 0.3));
}

TEST(ChildProcessWatchTests, AStopWhileWaitingForTheTurnStartsNothing) {
    VerificationTurn turn(std::make_shared<ManualClock>());
    std::latch release(1);
    std::jthread holder([&] {
        turn.take(InstallChild::signature, kInfiniteSeconds, Precedence::background, {},
                  [&] { release.wait(); });
    });
    ASSERT_TRUE(turn.waitForLine(1));
    InstallStop stop;
    RecordingExecutor recorder;
    ChildProcessWatch watch(stop.token(), ChildProcessWatch::sized(InstallLimits::standard(), 0),
                            Precedence::background, turn, recorder.execute());
    std::optional<InstallInterruption> thrown;
    std::jthread waiter([&] {
        try {
            watch.run(InstallChild::signature, "/usr/bin/codesign", {});
        } catch (const InstallInterruption& interruption) {
            thrown = interruption;
        }
    });
    ASSERT_TRUE(turn.waitForLine(2));
    stop.request();
    waiter.join();
    EXPECT_EQ(thrown, InstallInterruption::stopped());
    EXPECT_TRUE(recorder.requests.empty());
    // Copies do not queue: a backup runs while the turn is held.
    ChildProcessWatch copies({}, ChildProcessWatch::sized(InstallLimits::standard(), 0),
                             Precedence::install, turn, recorder.execute());
    copies.run(InstallChild::backup, "/bin/cp", {"-c", "a", "b"});
    EXPECT_EQ(recorder.requests.size(), 1U);
    release.count_down();
}

TEST(ChildProcessWatchTests, DuringAndAheadUseTheCurrentWatchOrAnInstallWatchOfTheirOwn) {
    VerificationTurn turn(std::make_shared<ManualClock>());
    RecordingExecutor recorder;
    ChildProcessWatch current({}, [](InstallChild) { return 42.0; }, Precedence::background, turn,
                              recorder.execute());
    const auto same = [](ChildProcessWatch& watch) { return &watch; };
    EXPECT_EQ(ChildProcessWatch::ahead(&current, {}, same), &current);
    EXPECT_EQ(ChildProcessWatch::during(&current, ChildProcessWatch::sized({}, 0), {}, same),
              &current);

    // Without one: install precedence, the standard limits at 0 bytes for `ahead`, the given
    // limit for `during`.
    const auto fresh = [&](ChildProcessWatch& watch) {
        EXPECT_NE(&watch, &current);
        return std::pair(watch.precedence(), watch.limit(InstallChild::signature));
    };
    EXPECT_EQ(ChildProcessWatch::ahead(nullptr, {}, fresh), std::pair(Precedence::install, 600.0));
    EXPECT_EQ(ChildProcessWatch::during(
                  nullptr, ChildProcessWatch::sized(InstallLimits::standard(), 2'000'000'000), {},
                  fresh),
              std::pair(Precedence::install, 780.0));

    // The fresh watch's stop is the caller's: it reaches a tool started inside.
    TempDir dir;
    const auto codesign = writeScript(dir, "codesign", "echo started > \"$0.started\"\nexec sleep 600");
    const testing::ToolSignal started(dir / "codesign.started");
    std::stop_source stop;
    std::jthread stopper([&] {
        started.wait();
        stop.request_stop();
    });
    ChildProcessWatch::during(nullptr, ChildProcessWatch::sized(InstallLimits::standard(), 0),
                              stop.get_token(), [&](ChildProcessWatch& watch) {
                                  EXPECT_THROW(watch.run(InstallChild::signature,
                                                         codesign.string(), {}),
                                               InstallInterruption);
                                  EXPECT_EQ(watch.interruption(), InstallInterruption::stopped());
                              });
}

/// A watch's limits and precedence as an `untilStopped` body sees them.
struct SeenByBody {
    Precedence precedence;
    double signatureLimit;
    double backupLimit;
};

TEST(ChildProcessWatchTests, UntilStoppedRunsTheBodyOnTheQueueUnderABackgroundWatch) {
    TaskPool queue(2);
    VerificationTurn turn(std::make_shared<ManualClock>());
    auto asked = std::make_shared<std::atomic<int>>(0);
    const auto seen = ChildProcessWatch::untilStopped(
        queue, InstallLimits::standard(),
        [asked] {
            ++*asked;
            return std::int64_t{3'500'000'000};
        },
        turn, {},
        [](ChildProcessWatch& watch) {
            return SeenByBody{watch.precedence(), watch.limit(InstallChild::signature),
                              watch.limit(InstallChild::backup)};
        });
    EXPECT_EQ(seen.precedence, Precedence::background);
    EXPECT_DOUBLE_EQ(seen.signatureLimit, 915);
    EXPECT_DOUBLE_EQ(seen.backupLimit, 750);
    EXPECT_EQ(asked->load(), 2);  // the byte count is asked for each limit

    // Sized to files: the largest counts, not the sum; no files count as 0 bytes.
    TempDir dir;
    dir.write("Big.app/Contents/payload", std::string(3'000'000, 'b'));
    dir.write("Small.app/Contents/payload", std::string(8192, 's'));
    const auto big = InstallLimits::allocatedBytes(dir / "Big.app");
    const auto limitOfSignature = [](ChildProcessWatch& watch) {
        return watch.limit(InstallChild::signature);
    };
    EXPECT_DOUBLE_EQ(ChildProcessWatch::untilStopped(queue, {dir / "Small.app", dir / "Big.app"},
                                                     {}, limitOfSignature),
                     InstallLimits::standard().seconds(InstallChild::signature, big));
    EXPECT_DOUBLE_EQ(ChildProcessWatch::untilStopped(queue, {}, {}, limitOfSignature), 600);

    // A tool's answer comes back as it is, failing status included.
    const auto spctl = writeScript(dir, "spctl", "echo \"$1: rejected\" >&2\nexit 3");
    const auto answer = ChildProcessWatch::untilStopped(
        queue, {}, {}, [spctl](ChildProcessWatch& watch) {
            return watch.run(InstallChild::gatekeeper, spctl.string(), {"/A.app"});
        });
    EXPECT_EQ(answer.status, 3);
    EXPECT_EQ(answer.stderr, "/A.app: rejected\n");
}

TEST(ChildProcessWatchTests, UntilStoppedStoppedBeforeItStartsNeverRunsTheBody) {
    TaskPool queue(2);
    std::stop_source stop;
    stop.request_stop();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    EXPECT_THROW(ChildProcessWatch::untilStopped(queue, {}, stop.get_token(),
                                                 [ran](ChildProcessWatch&) {
                                                     *ran = true;
                                                     return 1;
                                                 }),
                 CancelledError);
    queue.shutdown(std::chrono::minutes(1));
    EXPECT_FALSE(ran->load());
}

/// Whether the tool's child `pid` ended within the guard bound. One that did not is killed, so a
/// stop that never reached the tool fails the test at once instead of waiting out its limit.
bool endedByTheStop(pid_t pid) {
    if (waitUntilEnded(pid)) {
        return true;
    }
    ::kill(pid, SIGKILL);
    return false;
}

TEST(ChildProcessWatchTests, UntilStoppedReleasesAStoppedCallerAtOnceAndEndsTheToolsGroup) {
    TaskPool queue(2);
    TempDir dir;
    // The tool's own child writes its pid and sleeps: only a signal to the whole group ends it.
    const auto codesign = writeScript(
        dir, "codesign", "sleep 600 &\necho $! > \"$0.pid\"\nwait");
    const testing::ToolSignal pidFile(dir / "codesign.pid");
    // The body goes on after its tool ended, until the test lets it finish: the caller must not
    // wait for that.
    struct Shared {
        std::latch mayFinish{1};
        std::latch finished{1};
        std::optional<InstallInterruption> toolEnded;
    };
    auto shared = std::make_shared<Shared>();
    std::stop_source stop;
    std::promise<bool> cancelled;
    std::jthread caller([&] {
        try {
            ChildProcessWatch::untilStopped(queue, {}, stop.get_token(),
                                            [shared, codesign](ChildProcessWatch& watch) {
                                                try {
                                                    watch.run(InstallChild::signature,
                                                              codesign.string(), {});
                                                } catch (const InstallInterruption& ended) {
                                                    shared->toolEnded = ended;
                                                }
                                                shared->mayFinish.wait();
                                                shared->finished.count_down();
                                                return 1;
                                            });
            cancelled.set_value(false);
        } catch (const CancelledError&) {
            cancelled.set_value(true);
        }
    });
    const pid_t sleeper = testing::waitForPid(pidFile);
    ASSERT_GT(sleeper, 0);
    stop.request_stop();
    auto released = cancelled.get_future();
    // The caller is released while the body still waits (the bound only keeps a fault from
    // hanging the test).
    const bool releasedFirst =
        released.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    shared->mayFinish.count_down();
    EXPECT_TRUE(releasedFirst);
    EXPECT_TRUE(released.get());
    // Bounded: a stop that missed the tool fails here, and the body then finishes.
    EXPECT_TRUE(endedByTheStop(sleeper));
    shared->finished.wait();
    EXPECT_EQ(shared->toolEnded, InstallInterruption::stopped());
}

// The standard library runs a token's stop callbacks newest first: the caller's wake-up, then the
// pool's link to the body's task, then the watch's own forwarding to the tool. The body holds the
// stopping thread inside that link until the caller has been released and has left, by which time
// the forwarding is unregistered without having run: the stop must reach the tool anyway.
TEST(ChildProcessWatchTests, UntilStoppedEndsTheToolWhenTheCallerLeavesBeforeTheStopIsForwarded) {
    TaskPool queue(2);
    TempDir dir;
    const auto codesign = writeScript(dir, "codesign", "sleep 600 &\necho $! > \"$0.pid\"\nwait");
    const testing::ToolSignal pidFile(dir / "codesign.pid");
    struct Shared {
        std::promise<void> callerLeft;
        std::shared_future<void> left = callerLeft.get_future().share();
        std::atomic<bool> heldUntilTheCallerLeft{false};
        std::optional<InstallInterruption> toolEnded;
    };
    auto shared = std::make_shared<Shared>();
    std::stop_source stop;
    std::optional<bool> cancelled;
    std::jthread caller([&] {
        try {
            ChildProcessWatch::untilStopped(
                queue, {}, stop.get_token(),
                [shared, codesign](ChildProcessWatch& watch, std::stop_token task) {
                    // The bound only keeps a fault from hanging the test.
                    std::stop_callback holdTheStoppingThread(task, [shared] {
                        shared->heldUntilTheCallerLeft =
                            shared->left.wait_for(std::chrono::minutes(1)) ==
                            std::future_status::ready;
                    });
                    try {
                        watch.run(InstallChild::signature, codesign.string(), {});
                    } catch (const InstallInterruption& ended) {
                        shared->toolEnded = ended;
                    }
                    return 1;
                });
            cancelled = false;
        } catch (const CancelledError&) {
            cancelled = true;
        }
        shared->callerLeft.set_value();
    });
    const pid_t sleeper = testing::waitForPid(pidFile);
    ASSERT_GT(sleeper, 0);
    stop.request_stop();  // returns once every callback ran, the held one included
    EXPECT_TRUE(shared->heldUntilTheCallerLeft.load());
    EXPECT_TRUE(endedByTheStop(sleeper));
    caller.join();
    EXPECT_EQ(cancelled, true);
    queue.shutdown(std::chrono::minutes(1));
    EXPECT_EQ(shared->toolEnded, InstallInterruption::stopped());
}

TEST(ChildProcessWatchTests, UntilStoppedReportsAnOverrunEvenWhenTheBodyReturned) {
    TaskPool queue(2);
    TempDir dir;
    const auto spctl = writeScript(dir, "spctl", "exec sleep 600");
    VerificationTurn turn(std::make_shared<ManualClock>());
    try {
        ChildProcessWatch::untilStopped(
            queue, InstallLimits::flat(0), [] { return std::int64_t{0}; }, turn, {},
            [spctl](ChildProcessWatch& watch) {
                try {
                    watch.run(InstallChild::gatekeeper, spctl.string(), {});
                } catch (const InstallInterruption&) {
                    // A check turns its tool's failure into a verdict and carries on.
                }
                return 1;
            });
        ADD_FAILURE() << "the overrun must be reported";
    } catch (const InstallInterruption& interruption) {
        EXPECT_EQ(interruption, InstallInterruption::overran(InstallChild::gatekeeper, 0));
    }
}

TEST(ChildProcessWatchTests, OtherExecutorFailuresPassUnchangedAndRecordNothing) {
    VerificationTurn turn(std::make_shared<ManualClock>());
    ChildProcessWatch watch(
        {}, [](InstallChild) { return 10.0; }, Precedence::install, turn,
        [](const CommandRequest&, std::stop_token) -> CommandResult {
            throw CommandExecutionError::stalled(30);
        });
    EXPECT_THROW(watch.run(InstallChild::signature, "/usr/bin/codesign", {}),
                 CommandExecutionError);
    TempDir dir;
    ChildProcessWatch real({}, [](InstallChild) { return 10.0; }, Precedence::install, turn);
    EXPECT_THROW(real.run(InstallChild::stage, (dir / "no-such-tool").string(), {}), PosixError);
    EXPECT_EQ(watch.interruption(), std::nullopt);
    EXPECT_EQ(real.interruption(), std::nullopt);
}

}  // namespace
}  // namespace quellmark
