#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/platform/RunningApplicationsWatch.hpp"
#include "tests/support/SleepingChild.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <future>

namespace quellmark {
namespace {

using testing::sleeperBundle;
using Child = testing::SleepingChild;
using testing::TempDir;
namespace fs = std::filesystem;
namespace apps = running_applications;

struct RunningApplicationsTest : ::testing::Test {
    TempDir dir;
    // Identifiers of this test process alone: other test processes may run bundles meanwhile.
    std::string editorId = "com.example.Editor." + std::to_string(::getpid());
    std::string viewerId = "com.example.Viewer." + std::to_string(::getpid());
    fs::path editor = sleeperBundle(dir / "Applications", "Editor", editorId, "Editor");
    // A command name with ")" and spaces: the stat reader must count fields from the last ")".
    fs::path viewer =
        sleeperBundle(dir / "Other Apps", "Viewer", viewerId, "Odd) Name (x");

    static RunningApplication find(pid_t pid) {
        auto found = apps::ofProcess(pid);
        EXPECT_TRUE(found) << pid;
        return found.value_or(RunningApplication{});
    }
};

TEST_F(RunningApplicationsTest, ListsProcessesOfBundlesWithTheirIdentity) {
    const auto before = std::chrono::system_clock::now();
    Child first(editor / "Contents/MacOS/Editor");
    Child second(viewer / "Contents/MacOS/Odd) Name (x");
    Child third(editor / "Contents/MacOS/Editor");
    const auto after = std::chrono::system_clock::now();

    const auto listed = apps::list();
    std::vector<RunningApplication> ours;
    std::ranges::copy_if(listed, std::back_inserter(ours), [&](const RunningApplication& a) {
        return a.pid == first.pid() || a.pid == second.pid() || a.pid == third.pid();
    });
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_TRUE(std::ranges::is_sorted(listed, {}, &RunningApplication::pid));
    for (const auto& app : ours) {
        const bool isViewer = app.pid == second.pid();
        EXPECT_EQ(app.bundle, isViewer ? viewer : editor);
        EXPECT_EQ(app.bundleIdentifier, isViewer ? viewerId : editorId);
        EXPECT_EQ(app.euid, ::geteuid());
        EXPECT_NE(app.startTicks, 0u);
        // Whole clock ticks and a boot time in whole seconds: within a second of the spawn.
        EXPECT_GE(app.launchDate, before - std::chrono::seconds(2));
        EXPECT_LE(app.launchDate, after + std::chrono::seconds(2));
        EXPECT_TRUE(apps::isRunning(app));
    }

    const auto editors = apps::withBundleIdentifier(editorId);
    std::vector<pid_t> editorPids;
    for (const auto& app : editors) {
        editorPids.push_back(app.pid);
    }
    std::vector<pid_t> expected{first.pid(), third.pid()};
    std::ranges::sort(expected);
    EXPECT_EQ(editorPids, expected);

    // Bundle paths match as exact text only.
    EXPECT_EQ(apps::atBundlePaths({viewer.string()}).size(), 1u);
    EXPECT_TRUE(apps::atBundlePaths({viewer.string() + "/"}).empty());
    EXPECT_TRUE(apps::atBundlePaths({}).empty());

    const auto kids = apps::children(::getpid());
    for (const pid_t pid : {first.pid(), second.pid(), third.pid()}) {
        EXPECT_NE(std::ranges::find(kids, pid), kids.end()) << pid;
    }
    EXPECT_FALSE(apps::ofProcess(::getpid()));  // the test runs from no bundle
}

TEST_F(RunningApplicationsTest, QuitAndForceQuitSignalTheListedProcess) {
    Child polite(editor / "Contents/MacOS/Editor");
    Child forced(editor / "Contents/MacOS/Editor");
    const auto politeApp = find(polite.pid());
    const auto forcedApp = find(forced.pid());

    EXPECT_EQ(apps::quit(politeApp), QuitSignal::sent);
    EXPECT_EQ(polite.wait(), SIGTERM);
    EXPECT_EQ(apps::forceQuit(forcedApp), QuitSignal::sent);
    EXPECT_EQ(forced.wait(), SIGKILL);

    EXPECT_FALSE(apps::isRunning(politeApp));
    EXPECT_EQ(apps::quit(politeApp), QuitSignal::gone);
    EXPECT_EQ(apps::forceQuit(forcedApp), QuitSignal::gone);
}

TEST_F(RunningApplicationsTest, ZombieCountsAsGone) {
    Child child(editor / "Contents/MacOS/Editor");
    const auto app = find(child.pid());
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    siginfo_t info{};
    // Wait for the exit without reaping: the process stays a zombie in the table.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(apps::isRunning(app));
    EXPECT_FALSE(apps::ofProcess(child.pid()));
    EXPECT_EQ(apps::quit(app), QuitSignal::gone);
}

TEST_F(RunningApplicationsTest, ReusedPidIsLeftAlone) {
    Child child(editor / "Contents/MacOS/Editor");
    const auto app = find(child.pid());
    // The record of an earlier process that had the same pid: another start time.
    auto earlier = app;
    earlier.startTicks -= 1;
    EXPECT_FALSE(apps::isRunning(earlier));
    EXPECT_EQ(apps::quit(earlier), QuitSignal::gone);
    EXPECT_EQ(apps::forceQuit(earlier), QuitSignal::gone);
    EXPECT_TRUE(apps::isRunning(app));  // untouched
    EXPECT_EQ(apps::forceQuit(app), QuitSignal::sent);
    EXPECT_EQ(child.wait(), SIGKILL);
}

TEST_F(RunningApplicationsTest, ProtectedAndOtherUsersProcessesAreNeverSignalled) {
    for (const pid_t pid : {0, 1, -1, ::getpid()}) {
        RunningApplication app;
        app.pid = pid;
        EXPECT_EQ(apps::quit(app), QuitSignal::refused) << pid;
        EXPECT_EQ(apps::forceQuit(app), QuitSignal::refused) << pid;
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "starting another user's process needs root";
    }
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    Child other(editor / "Contents/MacOS/Editor", {.asUser = 65534});
    const auto app = find(other.pid());
    EXPECT_EQ(app.euid, 65534u);
    EXPECT_EQ(apps::quit(app), QuitSignal::refused);
    EXPECT_EQ(apps::forceQuit(app), QuitSignal::refused);
    EXPECT_TRUE(apps::isRunning(app));
}

// A process table on disk, for the kernel's children files, which this kernel may not offer.
void writeStat(TempDir& proc, pid_t pid, pid_t parent) {
    proc.write(std::to_string(pid) + "/stat",
               std::to_string(pid) + " (a) b) S " + std::to_string(parent) +
                   " 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 4242 0 0\n");
}

TEST(RunningApplicationsChildren, ReadsChildrenFilesOrElseParentPids) {
    TempDir withFiles;
    withFiles.write("10/task/10/children", "11 12 ");
    withFiles.write("10/task/13/children", "14 12\n");
    withFiles.write("10/task/15/children", "");
    EXPECT_EQ(apps::children(10, withFiles.path()), (std::vector<pid_t>{11, 12, 14}));
    EXPECT_TRUE(apps::children(99, withFiles.path()).empty());

    TempDir withoutFiles;
    fs::create_directories(withoutFiles / "5/task/5");
    writeStat(withoutFiles, 5, 1);
    writeStat(withoutFiles, 7, 5);
    writeStat(withoutFiles, 6, 5);
    writeStat(withoutFiles, 8, 6);
    withoutFiles.write("9/stat", "9 (broken");
    EXPECT_EQ(apps::children(5, withoutFiles.path()), (std::vector<pid_t>{6, 7}));
    EXPECT_TRUE(apps::children(0, withoutFiles.path()).empty());
}

TEST_F(RunningApplicationsTest, WatchAnnouncesRealLaunchesAndTerminations) {
    RunningApplicationsWatch watch(std::make_shared<ManualClock>());
    std::vector<pid_t> launched;
    std::vector<pid_t> terminated;
    auto a =
        watch.launched.connect([&](const RunningApplication& app) { launched.push_back(app.pid); });
    auto b = watch.terminated.connect(
        [&](const RunningApplication& app) { terminated.push_back(app.pid); });

    Child early(viewer / "Contents/MacOS/Odd) Name (x");
    watch.poll();  // baseline: what already runs is not announced
    // Other test processes may start bundles meanwhile, so only our children are looked at.
    Child late(editor / "Contents/MacOS/Editor");
    watch.poll();
    EXPECT_EQ(std::ranges::count(launched, late.pid()), 1);
    EXPECT_EQ(std::ranges::count(launched, early.pid()), 0);
    const auto latePid = late.pid();
    ::kill(latePid, SIGKILL);
    late.wait();
    watch.poll();
    EXPECT_NE(std::ranges::find(terminated, latePid), terminated.end());
    const auto current = watch.current();
    EXPECT_NE(std::ranges::find(current, early.pid(), &RunningApplication::pid), current.end());
}

TEST(RunningApplicationsWatch, PollsOnTheClockAndTellsAReusedPidApart) {
    auto clock = std::make_shared<ManualClock>();
    std::mutex mutex;
    std::vector<RunningApplication> table{{.pid = 40, .startTicks = 1},
                                          {.pid = 41, .startTicks = 1}};
    RunningApplicationsWatch watch(clock, std::chrono::seconds(2), [&] {
        std::lock_guard lock(mutex);
        return table;
    });
    std::promise<std::vector<std::string>> notices;
    std::vector<std::string> seen;
    auto a = watch.launched.connect([&](const RunningApplication& app) {
        seen.push_back("launched " + std::to_string(app.pid) + "/" +
                       std::to_string(app.startTicks));
    });
    auto b = watch.terminated.connect([&](const RunningApplication& app) {
        seen.push_back("terminated " + std::to_string(app.pid) + "/" +
                       std::to_string(app.startTicks));
    });
    auto done = watch.launched.connect([&](const RunningApplication& app) {
        if (app.pid == 42) {
            notices.set_value(seen);
        }
    });

    watch.start();
    ASSERT_TRUE(clock->waitForSleepers(1));  // the baseline is taken, the watch waits
    {
        std::lock_guard lock(mutex);
        table = {{.pid = 40, .startTicks = 9}, {.pid = 42, .startTicks = 3}};
    }
    clock->advance(std::chrono::seconds(2));
    const auto got = notices.get_future().get();
    EXPECT_EQ(got, (std::vector<std::string>{"terminated 40/1", "terminated 41/1", "launched 40/9",
                                             "launched 42/3"}));
    watch.stop();
    EXPECT_EQ(watch.current().size(), 2u);
}

}  // namespace
}  // namespace quellmark
