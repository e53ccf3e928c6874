// The store over real folders: walking the roots, budgeted and outside sizes, pruning that leaves
// applications being installed, removing everything, tidying emptied folders, and the clone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/install/BackupStore.hpp"
#include "QuellmarkCore/install/CloneSupport.hpp"
#include "QuellmarkCore/process/VerificationTurn.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/FilesystemKey.hpp"
#include "tests/support/TempDir.hpp"

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using namespace std::chrono_literals;

const BackupStore::Time storeNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10};

/// A default root and a chosen folder in one temporary folder.
struct StoreFixture {
    TempDir temp;
    InstallerConfig config;
    std::optional<std::string> chosen;
    std::optional<int> retention = 30;
    std::optional<std::int64_t> budget;

    StoreFixture() {
        config.backupDirectory = temp / "support/Backups.noindex";
        config.backupFolder = [this] { return chosen; };
        config.scanLocations = [this] { return std::vector<fs::path>{temp / "Applications"}; };
        config.backupRetentionDays = [this] { return retention; };
        config.backupBudgetBytes = [this] { return budget; };
    }

    fs::path chosenRoot() const { return temp / "Keep/Quellmark Backups.noindex"; }

    /// A copy of `bytes` bytes whose modification date is `age` before `storeNow`.
    fs::path copy(const fs::path& root, const std::string& app, const std::string& name,
                  std::chrono::seconds age, std::size_t bytes = 10'000) const {
        const fs::path item = root / app / name;
        fs::create_directories(item.parent_path());
        std::ofstream(item) << std::string(bytes, 'x');
        fs::last_write_time(item, std::chrono::file_clock::from_sys(storeNow - age));
        return item;
    }
};

std::set<std::string> storeNames(const std::vector<backup_retention::StoredCopy>& copies) {
    std::set<std::string> names;
    for (const auto& c : copies) {
        names.insert(c.url.parent_path().filename().string() + "/" + c.url.filename().string() +
                     (c.budgeted ? " budgeted" : ""));
    }
    return names;
}

TEST(BackupStoreTest, WalksOnlyCopiesAndKnowsWhichAreBudgeted) {
    StoreFixture f;
    const fs::path root = f.config.backupDirectory;
    f.copy(root, "a", "backup-1712-ABC.zip", 2 * 24h);
    f.copy(root, "a", "backup-1712-ABC.app.partial", 1h);
    f.copy(root, "a", "notes.txt", 1h);
    fs::create_directories(root / "a/Editor.app");
    f.copy(root, "Transactions", "key.json", 1h);
    f.copy(root, ".", "backup-9-X.zip", 1h);  // directly in the root: not looked at

    EXPECT_EQ(storeNames(BackupStore(f.config).storedCopies()),
              (std::set<std::string>{"a/backup-1712-ABC.zip budgeted",
                                     "a/backup-1712-ABC.app.partial budgeted"}));
    EXPECT_EQ(BackupStore(f.config).backupsSizeOutsideDefault(), 0);

    fs::create_directories(f.temp / "Keep");
    f.chosen = (f.temp / "Keep").string();
    const BackupStore store(f.config);
    EXPECT_EQ(store.backupsLocation(), f.chosenRoot());
    EXPECT_EQ(store.backupDirectory("com.example.A"),
              f.chosenRoot() / FilesystemKey::component("com.example.A"));
    f.copy(f.chosenRoot(), "b", "backup-1-B.zip", 3 * 24h, 50'000);
    const auto copies = store.storedCopies();
    EXPECT_EQ(storeNames(copies),
              (std::set<std::string>{"a/backup-1712-ABC.zip budgeted",
                                     "a/backup-1712-ABC.app.partial budgeted", "b/backup-1-B.zip"}));
    const auto outside = std::find_if(copies.begin(), copies.end(),
                                      [](const auto& c) { return !c.budgeted; });
    ASSERT_NE(outside, copies.end());
    EXPECT_EQ(outside->modified, storeNow - 3 * 24h);
    EXPECT_GE(outside->bytes, 50'000);
    EXPECT_EQ(store.backupsSizeOutsideDefault(), outside->bytes);
    EXPECT_GT(store.backupsSize(), store.backupsSizeOutsideDefault());

    // A refused chosen folder contributes no root.
    fs::create_directories(f.temp / "Applications/Keep");
    f.chosen = (f.temp / "Applications/Keep").string();
    EXPECT_EQ(store.backupRoots(), std::vector<fs::path>{f.config.backupDirectory});
}

TEST(BackupStoreTest, PruneLeavesApplicationsBeingInstalled) {
    StoreFixture f;
    const fs::path root = f.config.backupDirectory;
    const std::string keyed = FilesystemKey::component("com.example.Keyed");
    const auto old1 = f.copy(root, keyed, "backup-1-A.zip", 10 * 24h);
    const auto new1 = f.copy(root, keyed, "backup-2-A.zip", 2 * 24h);
    const auto old2 = f.copy(root, "com.example.Raw", "backup-1-A.zip", 10 * 24h);
    f.copy(root, "com.example.Raw", "backup-2-A.zip", 2 * 24h);
    const auto old3 = f.copy(root, "other", "backup-1-A.zip", 40 * 24h);

    std::set<std::string> busy{"com.example.Keyed", "com.example.Raw"};
    const BackupStore store(f.config);
    store.prune(storeNow, [&] { return busy; });
    EXPECT_TRUE(fs::exists(old1));
    EXPECT_TRUE(fs::exists(old2));
    EXPECT_FALSE(fs::exists(old3));
    EXPECT_TRUE(fs::is_directory(root / "other"));  // emptied folders stay after a prune

    busy.clear();
    store.prune(storeNow, [&] { return busy; });
    EXPECT_FALSE(fs::exists(old1));
    EXPECT_FALSE(fs::exists(old2));
    EXPECT_TRUE(fs::exists(new1));
}

TEST(BackupStoreTest, PrunesByBudgetAndPreviewsASmallerOne) {
    StoreFixture f;
    const fs::path root = f.config.backupDirectory;
    const auto older = f.copy(root, "a", "backup-1-A.zip", 5 * 24h, 60'000);
    const auto newer = f.copy(root, "b", "backup-1-A.zip", 3 * 24h, 60'000);
    const BackupStore store(f.config);
    const auto trimmed = store.copiesTrimmed(std::nullopt, 100'000, storeNow);
    ASSERT_EQ(trimmed.size(), 1u);
    EXPECT_EQ(trimmed[0].url, older);

    f.budget = 100'000;
    store.prune(storeNow, {});
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(newer));
}

TEST(BackupStoreTest, RemovesAllButCopiesBeingWritten) {
    StoreFixture f;
    const fs::path root = f.config.backupDirectory;
    const auto seconds = [](std::chrono::seconds ago) {
        return std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>((storeNow - ago).time_since_epoch())
                .count());
    };
    const auto writing = f.copy(root, "a", "backup-" + seconds(1h) + "-A.zip.partial", 1h);
    const auto abandoned = f.copy(root, "b", "backup-" + seconds(48h) + "-A.zip.partial", 48h);
    const auto finished = root / "c/backup-1-A.app";
    fs::create_directories(finished / "Contents");
    std::ofstream(finished / "Contents/Info.plist") << "x";
    // A bundle with a folder its owner cannot write is still removed.
    fs::permissions(finished / "Contents", fs::perms::owner_read | fs::perms::owner_exec);
    f.copy(root, "Transactions", "x.json", 1h);
    fs::remove(root / "Transactions/x.json");
    f.copy(root, "d", ".hidden", 1h);

    BackupStore(f.config).removeAllBackups(storeNow);
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(root / "b"));
    EXPECT_FALSE(fs::exists(root / "c"));
    EXPECT_TRUE(fs::is_directory(root / "Transactions"));
    EXPECT_TRUE(fs::exists(root / "d/.hidden"));
}

TEST(BackupStoreTest, MeasuresAllocatedSizes) {
    TempDir temp;
    temp.write("Editor.app/Contents/MacOS/Editor", std::string(20'000, 'x'));
    temp.write("Editor.app/Contents/Info.plist", std::string(5'000, 'x'));
    fs::create_symlink("MacOS/Editor", temp / "Editor.app/Contents/link");
    temp.write("archive.zip", std::string(30'000, 'x'));
    const auto bundle = BackupStore::allocatedSize(temp / "Editor.app");
    EXPECT_GE(bundle, 25'000);
    EXPECT_EQ(bundle, BackupStore::allocatedSize(temp / "Editor.app/Contents/MacOS/Editor") +
                          BackupStore::allocatedSize(temp / "Editor.app/Contents/Info.plist"));
    EXPECT_GE(BackupStore::allocatedSize(temp / "archive.zip"), 30'000);
    EXPECT_EQ(BackupStore::allocatedSize(temp / "missing"), 0);
}

TEST(BackupStoreTest, ClonesOrLeavesNothingBehind) {
    TempDir temp;
    temp.write("Editor.app/Contents/Info.plist", "plist");
    VerificationTurn turn(std::make_shared<ManualClock>());
    InstallStop stop;
    ChildProcessWatch watch(stop.token(), ChildProcessWatch::sized(InstallLimits::standard(), 0),
                            VerificationTurn::Precedence::install, turn);
    const fs::path destination = temp / "backup-1-A.app";
    if (BackupStore::cloned(InstallChild::backup, temp / "Editor.app", destination, watch)) {
        EXPECT_EQ(temp.read("backup-1-A.app/Contents/Info.plist"), "plist");
    } else {
        EXPECT_FALSE(fs::exists(destination));
    }

    // Stopped part-way: the partial clone is gone and the stop passes on. The volume may have
    // been found unable to clone above; the tool must run here all the same.
    CloneSupport::setProbeForTesting(
        [](const fs::path&, const fs::path&) { return CloneSupport::Answer::clones; });
    const fs::path second = temp / "backup-2-A.app";
    ChildProcessWatch stopping(
        stop.token(), ChildProcessWatch::sized(InstallLimits::standard(), 0),
        VerificationTurn::Precedence::install, turn,
        [&](const CommandRequest&, std::stop_token) {
            fs::create_directories(second / "Contents");
            stop.request();
            // What the executor does when a stop ends its child.
            throw CancelledError();
            return CommandResult();
        });
    EXPECT_THROW(BackupStore::cloned(InstallChild::backup, temp / "Editor.app", second, stopping),
                 InstallInterruption);
    CloneSupport::setProbeForTesting(nullptr);
    EXPECT_FALSE(fs::exists(second));
}

}  // namespace
}  // namespace quellmark
