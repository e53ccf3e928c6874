// Clones tried once per pair of volumes that cannot clone: the kernel's answer against the real
// clone tool, the memory behind the store's clone (tool runs counted through the watch's
// executor), and a second volume asked on its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/CloneSupport.hpp"
#include "QuellmarkCore/process/VerificationTurn.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Answer = CloneSupport::Answer;

/// Puts the kernel's probe back and forgets every pair when a test ends.
struct CloneProbeReset {
    ~CloneProbeReset() { CloneSupport::setProbeForTesting(nullptr); }
};

std::vector<std::string> cloneFolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

dev_t cloneDeviceOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_dev : dev_t{};
}

/// A watch whose executor counts the clone tool's runs and answers them as `refuse` says (a
/// refusal fails like a volume without clones); every other tool really runs.
struct CloneCountingWatch {
    VerificationTurn turn{std::make_shared<ManualClock>()};
    InstallStop stop;
    int cloneRuns = 0;
    bool refuse = true;
    ChildProcessWatch watch{
        stop.token(), ChildProcessWatch::sized(InstallLimits::standard(), 0),
        VerificationTurn::Precedence::install, turn,
        [this](const CommandRequest& request, std::stop_token token) {
            if (!request.arguments().empty() && request.arguments().front() == "--reflink=always") {
                ++cloneRuns;
                if (refuse) {
                    CommandResult refused;
                    refused.status = 1;
                    return refused;
                }
            }
            return InstallerConfig::defaultRunChild(request, std::move(token));
        }};
};

TEST(CloneSupportTest, TheKernelsAnswerIsWhatTheCloneToolMeetsAndLeavesNothing) {
    const CloneProbeReset reset;
    TempDir temp;
    temp.write("Editor.app/Contents/Info.plist", "plist");
    temp.write("Editor.app/Contents/MacOS/Editor", std::string(10'000, 'e'));
    fs::create_directories(temp / "Backups");
    const auto before = cloneFolderListing(temp / "Backups");

    const Answer answer = CloneSupport::probe(temp / "Editor.app", temp / "Backups");
    // The unnamed file it cloned into is gone with its descriptor.
    EXPECT_EQ(cloneFolderListing(temp / "Backups"), before);
    if (answer == Answer::unknown) {
        GTEST_SKIP() << "this file system gives no answer";
    }
    // The clone tool itself, run bare, meets the same answer.
    const auto tool = InstallerConfig::defaultRunChild(
        CommandRequest(std::string(BackupStore::copyTool),
                       {"--reflink=always", "-R", "-p", (temp / "Editor.app").string(),
                        (temp / "Backups/Bare.app").string()},
                       {}, 65'536, 60),
        {});
    EXPECT_EQ(tool.status == 0, answer == Answer::clones) << tool.stderr;

    // The store's clone follows the answer without running the tool where it cannot succeed.
    CloneCountingWatch counting;
    counting.refuse = false;
    const bool made = BackupStore::cloned(InstallChild::backup, temp / "Editor.app",
                                          temp / "Backups/backup-1-A.app", counting.watch);
    EXPECT_EQ(made, answer == Answer::clones);
    EXPECT_EQ(fs::exists(temp / "Backups/backup-1-A.app"), made);
    EXPECT_EQ(counting.cloneRuns, made ? 1 : 0);

    // Nothing to clone from, or nowhere to clone into: no answer.
    fs::create_directories(temp / "Empty.app/Contents");
    EXPECT_EQ(CloneSupport::probe(temp / "Empty.app", temp / "Backups"), Answer::unknown);
    EXPECT_EQ(CloneSupport::probe(temp / "Editor.app", temp / "missing"), Answer::unknown);
}

TEST(CloneSupportTest, APairOfVolumesThatCannotCloneIsTriedOnce) {
    struct Row {
        const char* name;
        Answer probed;
        int expectedRuns;
    };
    for (const Row& row : std::vector<Row>{
             // The kernel says no: the tool never runs.
             {"the kernel cannot clone here", Answer::cannotClone, 0},
             // No answer: the tool's failure is what is known.
             {"the kernel gave no answer", Answer::unknown, 1},
             // The kernel cloned, so the tool failed for another reason: tried every time.
             {"the kernel cloned", Answer::clones, 3},
         }) {
        SCOPED_TRACE(row.name);
        const CloneProbeReset reset;
        int probes = 0;
        CloneSupport::setProbeForTesting([&](const fs::path&, const fs::path&) {
            ++probes;
            return row.probed;
        });
        TempDir temp;
        temp.write("Editor.app/Contents/Info.plist", "plist");
        fs::create_directories(temp / "Backups");
        CloneCountingWatch counting;
        for (int copy = 0; copy < 3; ++copy) {
            const fs::path destination =
                temp / "Backups" / ("backup-" + std::to_string(copy) + "-A.app");
            EXPECT_FALSE(BackupStore::cloned(InstallChild::backup, temp / "Editor.app", destination,
                                             counting.watch));
            EXPECT_FALSE(fs::exists(destination));
        }
        EXPECT_EQ(probes, 1);
        EXPECT_EQ(counting.cloneRuns, row.expectedRuns);
    }
}

TEST(CloneSupportTest, AStoppedCloneIsNotAFailureOfTheVolume) {
    const CloneProbeReset reset;
    CloneSupport::setProbeForTesting(
        [](const fs::path&, const fs::path&) { return Answer::unknown; });
    TempDir temp;
    temp.write("Editor.app/Contents/Info.plist", "plist");
    VerificationTurn turn(std::make_shared<ManualClock>());
    InstallStop stop;
    const fs::path first = temp / "backup-1-A.app";
    ChildProcessWatch stopping(stop.token(), ChildProcessWatch::sized(InstallLimits::standard(), 0),
                               VerificationTurn::Precedence::install, turn,
                               [&](const CommandRequest&, std::stop_token) {
                                   fs::create_directories(first / "Contents");
                                   stop.request();
                                   throw CancelledError();
                                   return CommandResult();
                               });
    EXPECT_THROW(BackupStore::cloned(InstallChild::backup, temp / "Editor.app", first, stopping),
                 InstallInterruption);
    EXPECT_FALSE(fs::exists(first));

    // The next copy still tries.
    CloneCountingWatch counting;
    EXPECT_FALSE(BackupStore::cloned(InstallChild::backup, temp / "Editor.app",
                                     temp / "backup-2-A.app", counting.watch));
    EXPECT_EQ(counting.cloneRuns, 1);
}

TEST(CloneSupportTest, AnotherVolumeIsAskedOnItsOwn) {
    const fs::path shm = "/dev/shm";
    std::error_code error;
    if (!fs::is_directory(shm, error)) {
        GTEST_SKIP() << "no /dev/shm";
    }
    TempDir temp;
    TempDir other(shm);
    if (cloneDeviceOf(temp.path()) == cloneDeviceOf(other.path())) {
        GTEST_SKIP() << "/dev/shm is on the same file system as the temporary folder";
    }
    const CloneProbeReset reset;
    std::vector<std::pair<fs::path, fs::path>> asked;
    CloneSupport::setProbeForTesting([&](const fs::path& source, const fs::path& folder) {
        asked.emplace_back(source, folder);
        return Answer::cannotClone;
    });
    temp.write("Editor.app/Contents/Info.plist", "plist");
    CloneCountingWatch counting;
    for (const auto& folder : {temp.path(), other.path(), temp.path(), other.path()}) {
        EXPECT_FALSE(BackupStore::cloned(InstallChild::backup, temp / "Editor.app",
                                         folder / "backup-1-A.app", counting.watch));
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].second, temp.path());
    EXPECT_EQ(asked[1].second, other.path());
    EXPECT_EQ(counting.cloneRuns, 0);
}

}  // namespace
}  // namespace quellmark
