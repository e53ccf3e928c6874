#include "QuellmarkCore/scanning/AppFolderEventStream.hpp"

#include "QuellmarkCore/platform/FolderEvents.hpp"
#include "QuellmarkCore/platform/InotifyFolderEvents.hpp"
#include "QuellmarkCore/scanning/AppFolderChange.hpp"
#include "QuellmarkCore/support/TaskPool.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace quellmark {
namespace {

namespace fs = std::filesystem;
namespace f = folder_event_flags;
using namespace std::chrono_literals;

// Collects the delivered batches; tests wait for the events they expect, never a fixed time.
class Collector {
  public:
    AppFolderEventStream::Handler handler() {
        return [this](std::vector<AppFolderEvent> batch) {
            std::lock_guard lock(mutex_);
            batches_.push_back(std::move(batch));
            changed_.notify_all();
        };
    }

    // Flags joined over every batch so far for `path`; waits until they hold all of `wanted`.
    bool waitFor(const std::string& path, std::uint32_t wanted) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return (flagsLocked(path) & wanted) == wanted; });
    }

    std::vector<std::vector<AppFolderEvent>> batches() {
        std::lock_guard lock(mutex_);
        return batches_;
    }

  private:
    std::uint32_t flagsLocked(const std::string& path) const {
        std::uint32_t joined = 0;
        for (const auto& batch : batches_) {
            for (const auto& event : batch) {
                if (event.path == path) {
                    joined |= event.flags;
                }
            }
        }
        return joined;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<AppFolderEvent>> batches_;
};

void writeFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

TEST(AppFolderEventStream, ReportsCreateRenameAndDeleteThroughInotify) {
    testing::TempDir dir;
    fs::create_directories(dir / "Applications");
    const std::string root = fs::canonical(dir / "Applications").string();
    Collector collector;  // outlives the queue, whose last jobs may still call it
    auto queue = std::make_shared<SerialQueue>();
    auto stream = std::make_unique<AppFolderEventStream>(std::vector<std::string>{root}, 0.1, queue,
                                                         collector.handler());
    ASSERT_TRUE(stream->isWatching());

    // Made quickly, before the new folders' own watches can exist: still all reported.
    fs::create_directories(root + "/New.app/Contents");
    writeFile(root + "/New.app/Contents/Info.plist", "<plist/>");
    EXPECT_TRUE(collector.waitFor(root + "/New.app", f::itemCreated | f::itemIsDir));
    EXPECT_TRUE(
        collector.waitFor(root + "/New.app/Contents/Info.plist", f::itemCreated | f::itemIsFile));

    fs::rename(root + "/New.app", root + "/Renamed.app");
    EXPECT_TRUE(collector.waitFor(root + "/New.app", f::itemRenamed | f::itemIsDir));
    EXPECT_TRUE(collector.waitFor(root + "/Renamed.app", f::itemRenamed | f::itemIsDir));

    // The watches moved with the bundle and report under its new name.
    writeFile(root + "/Renamed.app/Contents/Info.plist", "<plist>2</plist>");
    EXPECT_TRUE(collector.waitFor(root + "/Renamed.app/Contents/Info.plist",
                                  f::itemModified | f::itemIsFile));

    fs::remove_all(root + "/Renamed.app");
    EXPECT_TRUE(collector.waitFor(root + "/Renamed.app", f::itemRemoved | f::itemIsDir));

    stream.reset();
    queue->drain();
    const auto roots = AppFolderChange::roots({root});
    for (const auto& batch : collector.batches()) {
        for (const auto& event : batch) {
            EXPECT_TRUE(event.path == root || event.path.starts_with(root + "/")) << event.path;
        }
        // Every batch here carries a bundle that appeared, moved or went.
        EXPECT_TRUE(AppFolderChange::requiresRescan(batch, roots));
    }
}

TEST(AppFolderEventStream, AWriteToACataloguedVersionFileAsksForARescan) {
    testing::TempDir dir;
    fs::create_directories(dir / "Applications");
    const std::string root = fs::canonical(dir / "Applications").string();
    const std::string resources = root + "/Roon.app/Contents/Resources";
    writeFile(resources + "/VERSION", "2.0 (build 1470) production\n");
    writeFile(resources + "/notes.txt", "old");
    Collector collector;  // outlives the queue, whose last jobs may still call it
    auto queue = std::make_shared<SerialQueue>();
    auto stream = std::make_unique<AppFolderEventStream>(std::vector<std::string>{root}, 0.05,
                                                         queue, collector.handler());
    ASSERT_TRUE(stream->isWatching());

    writeFile(resources + "/notes.txt", "new");
    ASSERT_TRUE(collector.waitFor(resources + "/notes.txt", f::itemModified | f::itemIsFile));
    writeFile(resources + "/VERSION", "2.0 (build 1482) production\n");
    ASSERT_TRUE(collector.waitFor(resources + "/VERSION", f::itemModified | f::itemIsFile));
    stream.reset();
    queue->drain();

    // Judged per file, as the stream reported them: only the catalogued file asks.
    const auto roots = AppFolderChange::roots({root});
    auto eventsFor = [&](const std::string& path) {
        std::vector<AppFolderEvent> events;
        for (const auto& batch : collector.batches()) {
            for (const auto& event : batch) {
                if (event.path == path) {
                    events.push_back(event);
                }
            }
        }
        return events;
    };
    EXPECT_TRUE(AppFolderChange::requiresRescan(eventsFor(resources + "/VERSION"), roots));
    EXPECT_FALSE(AppFolderChange::requiresRescan(eventsFor(resources + "/notes.txt"), roots));
}

TEST(AppFolderEventStream, AWatchedFolderThatAppearsLaterAsksForARescan) {
    testing::TempDir dir;
    const std::string base = fs::canonical(dir.path()).string();
    const std::string root = base + "/Volumes/Disk/Applications";
    Collector collector;  // outlives the queue, whose last jobs may still call it
    auto queue = std::make_shared<SerialQueue>();
    AppFolderEventStream stream({root}, 0.05, queue, collector.handler());

    fs::create_directories(root);
    EXPECT_TRUE(collector.waitFor(root, f::mustScanSubDirs));

    // From then on it is watched like any other folder.
    fs::create_directory(root + "/Late.app");
    EXPECT_TRUE(collector.waitFor(root + "/Late.app", f::itemCreated | f::itemIsDir));
}

TEST(AppFolderEventStream, LostQueueMeansRescanEverything) {
    // The kernel's queue overflow cannot be provoked cheaply; its translation is what callers see.
    const auto lost = InotifyFolderEvents::flagsFor(IN_Q_OVERFLOW, 0);
    EXPECT_EQ(lost, f::mustScanSubDirs | f::kernelDropped);
    EXPECT_TRUE(AppFolderChange::requiresRescan({{"/Applications", lost}}, {"/Applications"}));
}

class RefusingService final : public FolderEventService {
  public:
    std::unique_ptr<FolderEventWatch> watch(std::vector<std::string>, std::chrono::nanoseconds,
                                            FolderEventBatchHandler) override {
        return nullptr;
    }
};

TEST(AppFolderEventStream, ARefusedWatchLeavesAQuietStream) {
    RefusingService service;
    auto queue = std::make_shared<SerialQueue>();
    bool called = false;
    {
        AppFolderEventStream stream(
            {"/Applications"}, 5.0, queue,
            [&called](std::vector<AppFolderEvent>) { called = true; }, service);
        EXPECT_FALSE(stream.isWatching());
    }
    queue->drain();
    EXPECT_FALSE(called);
}

// A service whose deliveries the test makes by hand, to see what the stream does with them.
class ManualService final : public FolderEventService {
  public:
    struct Watch final : FolderEventWatch {
        explicit Watch(ManualService& owner) : owner(owner) {}
        ~Watch() override { owner.handler = nullptr; }
        ManualService& owner;
    };
    std::unique_ptr<FolderEventWatch> watch(std::vector<std::string> watched,
                                            std::chrono::nanoseconds wait,
                                            FolderEventBatchHandler deliver) override {
        paths = std::move(watched);
        latency = wait;
        handler = std::move(deliver);
        return std::make_unique<Watch>(*this);
    }
    std::vector<std::string> paths;
    std::chrono::nanoseconds latency{};
    FolderEventBatchHandler handler;
};

TEST(AppFolderEventStream, DeliversEveryBatchOnItsQueueAndReleasesTheHandlerLast) {
    ManualService service;
    auto queue = std::make_shared<SerialQueue>();
    std::vector<std::vector<AppFolderEvent>> received;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watchAlive = alive;
    auto stream = std::make_unique<AppFolderEventStream>(
        std::vector<std::string>{"/Applications", "/Users/me/Applications"}, 5.0, queue,
        [&received, alive](std::vector<AppFolderEvent> batch) {
            received.push_back(std::move(batch));
        },
        service);
    alive.reset();
    EXPECT_EQ(service.paths, (std::vector<std::string>{"/Applications", "/Users/me/Applications"}));
    EXPECT_EQ(service.latency, 5s);

    service.handler({{"/Applications/X.app", f::itemCreated | f::itemIsDir}});
    service.handler({});  // an empty batch is delivered too
    stream.reset();       // queued batches still run; the handler goes after them
    queue->drain();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(
        received[0],
        (std::vector<AppFolderEvent>{{"/Applications/X.app", f::itemCreated | f::itemIsDir}}));
    EXPECT_TRUE(received[1].empty());
    EXPECT_TRUE(watchAlive.expired());
}

}  // namespace
}  // namespace quellmark
