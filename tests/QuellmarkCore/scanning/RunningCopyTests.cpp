#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "QuellmarkCore/platform/RunningApplications.hpp"
#include "QuellmarkCore/process/SystemCommandExecutor.hpp"
#include "QuellmarkCore/scanning/RunningCopy.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

using testing::BundleBuilder;
using testing::PlistValue;
using testing::TempDir;
namespace fs = std::filesystem;

BundleBuilder quellmarkBundle() {
    return BundleBuilder("Quellmark")
        .info({{"CFBundleIdentifier", "com.example.Quellmark"},
               {"CFBundleShortVersionString", "2.1"},
               {"CFBundleVersion", "210"}});
}

TEST(RunningCopy, NeedsBothVersionsAsTexts) {
    TempDir dir;
    const auto good = quellmarkBundle().build(dir / "ok");
    const auto copy = RunningCopy::fromBundle(good);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, (RunningCopy{Url::fileUrl(good), "2.1", "210"}));
    EXPECT_NE(*copy, (RunningCopy{Url::fileUrl(good), "2.1", "211"}));

    struct Case {
        const char* name;
        BundleBuilder bundle;
    };
    const Case cases[] = {
        {"no build", BundleBuilder("A").info({{"CFBundleShortVersionString", "2.1"}})},
        {"numeric build", BundleBuilder("B").info(
                              {{"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", 210}})},
        {"no short version", BundleBuilder("C").info({{"CFBundleVersion", "210"}})},
        {"no Info.plist", BundleBuilder("D").withoutInfo()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(RunningCopy::fromBundle(c.bundle.build(dir.path()))) << c.name;
    }
}

TEST(RunningCopy, PlacesFollowsLinksAndDotsAndRemembersUntilForgotten) {
    TempDir dir;
    const auto app = quellmarkBundle().build(dir / "Applications");
    const auto downloaded = quellmarkBundle().build(dir / "Downloads");
    fs::create_directory_symlink(dir / "Applications", dir / "Linked");

    RunningCopy::Places places(Url::fileUrl(app));
    const auto viaLink = Url::fileUrl(dir / "Linked/Quellmark.app");
    const auto viaDots =
        *Url::parse("file://" + (dir / "Downloads/../Applications").string() + "/Quellmark.app");
    EXPECT_TRUE(places.contains(Url::fileUrl(app)));
    EXPECT_TRUE(places.contains(viaLink));
    EXPECT_TRUE(places.contains(viaDots));
    EXPECT_FALSE(places.contains(Url::fileUrl(downloaded)));

    // The program moved away and a copy took its place behind the link: stale until forgotten.
    fs::rename(dir / "Applications", dir / "Moved");
    fs::create_directory_symlink(dir / "Downloads", dir / "Applications");
    EXPECT_TRUE(places.contains(viaLink));
    places.forget();
    EXPECT_EQ(places.count(), 0u);
    EXPECT_TRUE(places.contains(viaLink));  // the target path now leads to the Downloads copy
    EXPECT_TRUE(places.contains(Url::fileUrl(downloaded)));
    EXPECT_FALSE(places.contains(Url::fileUrl(dir / "Moved/Quellmark.app")));

    const RunningCopy running{Url::fileUrl(dir / "Moved/Quellmark.app"), "2.1", "210"};
    InstalledApp installed;
    installed.path = Url::fileUrl(dir / "Moved/./Quellmark.app/");
    EXPECT_TRUE(running.isThisCopy(installed));
    installed.path = Url::fileUrl(downloaded);
    EXPECT_FALSE(running.isThisCopy(installed));
}

TEST(RunningCopy, PlacesMemoIsEmptiedWhenFullAndAnswersFromItWithoutResolving) {
    int resolved = 0;
    RunningCopy::Places places(Url::fileUrl("/Applications/Quellmark.app"), [&](const Url& url) {
        ++resolved;
        return url.path();
    });
    for (std::size_t i = 0; i < RunningCopy::Places::limit; ++i) {
        places.contains(Url::fileUrl("/p/" + std::to_string(i)));
    }
    EXPECT_EQ(places.count(), RunningCopy::Places::limit);
    const int afterFill = resolved;
    EXPECT_FALSE(places.contains(Url::fileUrl("/p/7")));
    EXPECT_EQ(resolved, afterFill);  // remembered
    EXPECT_TRUE(places.contains(Url::fileUrl("/Applications/Quellmark.app")));
    EXPECT_EQ(places.count(), 1u);
}

// A real process started from a fixture bundle: the /proc reader finds its bundle, and the copy
// read from that bundle recognises the installed application at the same place.
TEST(RunningCopy, RunningProcessIsFoundInItsBundle) {
    TempDir dir;
    std::ifstream sleepBinary("/bin/sleep", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(sleepBinary), {}};
    ASSERT_FALSE(bytes.empty());
    const auto app = quellmarkBundle().executableBytes(bytes).build(dir / "Applications");
    const auto executable = app / "Contents/MacOS/Quellmark";

    // The spawn returns once the child has replaced itself with the bundle's executable, so the
    // process table shows it from the moment the observer hears of it.
    std::promise<pid_t> spawned;
    const CommandSpawnObserver observer([&](pid_t pid) { spawned.set_value(pid); });
    auto run = TaskPool::shared().submit([&](std::stop_token stop) {
        return SystemCommandExecutor::run(
            CommandRequest(executable, {"60"}, {}, 8192, 120, observer), stop);
    });

    const pid_t child = spawned.get_future().get();
    const std::optional<RunningApplication> found = running_applications::ofProcess(child);
    std::vector<RunningApplication> listed;
    if (found) {
        listed = running_applications::list();
    }
    run.cancel();
    EXPECT_THROW(run.wait(), CancelledError);

    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, child);
    EXPECT_EQ(found->bundle, fs::canonical(app));
    EXPECT_NE(std::ranges::find(listed, *found), listed.end());

    const auto copy = RunningCopy::fromBundle(found->bundle);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->shortVersion, "2.1");
    InstalledApp installed;
    installed.path = Url::fileUrl(app);
    EXPECT_TRUE(copy->isThisCopy(installed));
}

TEST(RunningApplications, EnclosingBundleIsTheInnermostApplication) {
    struct Case {
        const char* executable;
        std::optional<fs::path> bundle;
    };
    const Case cases[] = {
        {"/Applications/A.app/Contents/MacOS/A", "/Applications/A.app"},
        {"/Applications/A.APP/Contents/MacOS/bin/a", "/Applications/A.APP"},
        {"/Applications/A.app/Contents/Helpers/H.app/Contents/MacOS/H",
         "/Applications/A.app/Contents/Helpers/H.app"},
        {"/Applications/A.app/Contents/Resources/tool", std::nullopt},
        {"/Applications/A.app/Contents/MacOS", std::nullopt},
        {"/usr/bin/sleep", std::nullopt},
        {"A.app/Contents/MacOS/A", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(running_applications::enclosingBundle(c.executable), c.bundle) << c.executable;
    }
}

}  // namespace
}  // namespace quellmark
