// The signature cache over real bundles and a reader that counts (and may hold) its reads.
#include "QuellmarkCore/install/SignatureCache.hpp"

#include "QuellmarkCore/support/Error.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "tests/support/BundleBuilder.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
using testing::BundleBuilder;
using testing::TempDir;

const SignatureState kCacheTeamState{SignatureState::Valid{"ABCDE12345"}};

/// A reader that counts its reads and, while held, waits until released.
struct CountingReader {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int started = 0;
    std::atomic<int> reads{0};
    std::function<void(const fs::path&)> during = [](const fs::path&) {};

    SignatureCache::Read read() {
        return [this](const fs::path& bundle) {
            ++reads;
            during(bundle);
            std::unique_lock lock(mutex);
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return !held; });
            return kCacheTeamState;
        };
    }
    void waitUntilStarted(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= count; });
    }
    void release() {
        std::lock_guard lock(mutex);
        held = false;
        changed.notify_all();
    }
};

void shiftDate(const fs::path& item, std::chrono::seconds by) {
    fs::last_write_time(item, fs::last_write_time(item) + by);
}

TEST(SignatureCache, ReadsAgainOnlyAfterTheBundleChanged) {
    TempDir dir;
    const fs::path bundle = BundleBuilder("Editor").build(dir / "Applications");
    CountingReader reader;
    SignatureCache cache(reader.read());

    EXPECT_EQ(cache.cached(bundle), std::nullopt);  // never read: nothing, and no read started
    EXPECT_EQ(reader.reads, 0);
    EXPECT_EQ(cache.state(bundle), kCacheTeamState);
    EXPECT_EQ(cache.state(bundle), kCacheTeamState);
    EXPECT_EQ(cache.cached(bundle), kCacheTeamState);
    EXPECT_EQ(reader.reads, 1);

    shiftDate(bundle, std::chrono::seconds(-10));  // the folder touched
    EXPECT_EQ(cache.cached(bundle), std::nullopt);
    cache.state(bundle);
    EXPECT_EQ(reader.reads, 2);

    shiftDate(bundle / "Contents/MacOS/Editor", std::chrono::seconds(-10));  // the code touched
    cache.state(bundle);
    EXPECT_EQ(reader.reads, 3);

    // Replaced by another copy with the same dates: a new file number.
    const auto folderDate = fs::last_write_time(bundle);
    const auto codeDate = fs::last_write_time(bundle / "Contents/MacOS/Editor");
    const fs::path other = BundleBuilder("Editor").build(dir / "other");
    fs::last_write_time(other, folderDate);
    fs::last_write_time(other / "Contents/MacOS/Editor", codeDate);
    fs::rename(bundle, dir / "old.app");
    fs::rename(other, bundle);
    cache.state(bundle);
    EXPECT_EQ(reader.reads, 4);
    cache.state(bundle);
    EXPECT_EQ(reader.reads, 4);
}

TEST(SignatureCache, ABundleWithoutMainExecutableIsNeverAnsweredFromTheCache) {
    TempDir dir;
    const fs::path bundle = BundleBuilder("Editor").withoutExecutable().build(dir.path());
    CountingReader reader;
    SignatureCache cache(reader.read());
    EXPECT_EQ(SignatureCache::stamp(bundle), std::nullopt);
    cache.state(bundle);
    cache.state(bundle);
    EXPECT_EQ(reader.reads, 2);
    EXPECT_EQ(cache.cached(bundle), std::nullopt);
}

// No answer from codesign is no fact about the bundle: it is given, never kept, so the next
// question asks the tool again (a reader that throws counts the same).
TEST(SignatureCache, AnUnknownStateIsNeverKept) {
    TempDir dir;
    const fs::path bundle = BundleBuilder("Editor").build(dir.path());
    int reads = 0;
    SignatureCache cache([&](const fs::path&) -> SignatureState {
        ++reads;
        if (reads == 1) {
            return {SignatureState::Unknown{"ABCDE12345"}};
        }
        if (reads == 2) {
            throw std::runtime_error("codesign could not run");
        }
        return kCacheTeamState;
    });
    EXPECT_EQ(cache.state(bundle), SignatureState{SignatureState::Unknown{"ABCDE12345"}});
    EXPECT_EQ(cache.cached(bundle), std::nullopt);
    EXPECT_EQ(cache.state(bundle), SignatureState{SignatureState::Unknown{}});
    EXPECT_EQ(cache.cached(bundle), std::nullopt);
    EXPECT_EQ(cache.state(bundle), kCacheTeamState);
    EXPECT_EQ(cache.cached(bundle), kCacheTeamState);
    EXPECT_EQ(reads, 3);
}

TEST(SignatureCache, ABundleThatChangedDuringItsReadStoresNothing) {
    TempDir dir;
    const fs::path bundle = BundleBuilder("Editor").build(dir.path());
    CountingReader reader;
    bool changeIt = true;
    reader.during = [&](const fs::path& read) {
        if (changeIt) {
            changeIt = false;
            shiftDate(read / "Contents/MacOS/Editor", std::chrono::seconds(-10));
        }
    };
    SignatureCache cache(reader.read());
    EXPECT_EQ(cache.state(bundle), kCacheTeamState);
    EXPECT_EQ(cache.cached(bundle), std::nullopt);
    cache.state(bundle);
    EXPECT_EQ(reader.reads, 2);
    EXPECT_EQ(cache.cached(bundle), kCacheTeamState);
}

TEST(SignatureCache, SimultaneousRequestsShareOneReadAndAStoppedWaiterLeavesItRunning) {
    TempDir dir;
    const fs::path bundle = BundleBuilder("Editor").build(dir.path());
    CountingReader reader;
    reader.held = true;
    SignatureCache cache(reader.read());

    std::stop_source giveUp;
    auto first = TaskPool::shared().submit(
        [&](std::stop_token) { return cache.state(bundle, giveUp.get_token()); });
    reader.waitUntilStarted(1);
    auto second = TaskPool::shared().submit([&](std::stop_token) { return cache.state(bundle); });
    giveUp.request_stop();
    EXPECT_THROW(first.wait(), CancelledError);
    EXPECT_EQ(cache.cached(bundle), std::nullopt);

    reader.release();
    EXPECT_EQ(second.wait(), kCacheTeamState);
    EXPECT_EQ(cache.state(bundle), kCacheTeamState);
    EXPECT_EQ(reader.reads, 1);
}

}  // namespace
}  // namespace quellmark
