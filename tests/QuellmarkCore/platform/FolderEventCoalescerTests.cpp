#include "QuellmarkCore/platform/FolderEventCoalescer.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace quellmark {
namespace {

namespace f = folder_event_flags;
using namespace std::chrono_literals;

struct Batches {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<FolderEvent>> list;

    FolderEventBatchHandler handler() {
        return [this](std::vector<FolderEvent> batch) {
            std::lock_guard lock(mutex);
            list.push_back(std::move(batch));
            arrived.notify_all();
        };
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, 20s, [&] { return list.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return list.size();
    }
};

TEST(FolderEventCoalescer, JoinsABurstIntoOneBatchAfterTheLatency) {
    auto clock = std::make_shared<ManualClock>();
    Batches batches;
    FolderEventCoalescer coalescer(clock, 5s, {"/A"}, batches.handler());

    coalescer.add({{"/A/X.app", f::itemCreated | f::itemIsDir}, {"/A/notes", f::itemCreated}});
    ASSERT_TRUE(clock->waitForSleepers(1));
    coalescer.add({{"/A/X.app", f::itemRenamed | f::itemIsDir}, {"/A/Y.app", f::itemRenamed}});
    clock->advance(4999ms);
    EXPECT_EQ(batches.count(), 0u);
    clock->advance(1ms);
    ASSERT_TRUE(batches.waitForCount(1));
    EXPECT_EQ(batches.list[0], (std::vector<FolderEvent>{
                                   {"/A/X.app", f::itemCreated | f::itemRenamed | f::itemIsDir},
                                   {"/A/notes", f::itemCreated},
                                   {"/A/Y.app", f::itemRenamed}}));

    // The next event opens a new window.
    coalescer.add({{"/A/X.app", f::itemRemoved | f::itemIsDir}});
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(5s);
    ASSERT_TRUE(batches.waitForCount(2));
    EXPECT_EQ(batches.list[1],
              (std::vector<FolderEvent>{{"/A/X.app", f::itemRemoved | f::itemIsDir}}));
}

TEST(FolderEventCoalescer, AFloodBecomesOneRescanPerRoot) {
    auto clock = std::make_shared<ManualClock>();
    Batches batches;
    FolderEventCoalescer coalescer(clock, 1s, {"/A", "/B"}, batches.handler(), /*maxPaths=*/3);
    coalescer.add({{"/A/1", f::itemCreated},
                   {"/A/2", f::itemCreated},
                   {"/A/1", f::itemModified},  // same path: no new record
                   {"/A/3", f::itemCreated},
                   {"/A/4", f::itemCreated}});
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(batches.waitForCount(1));
    const auto lost = f::mustScanSubDirs | f::userDropped;
    EXPECT_EQ(batches.list[0], (std::vector<FolderEvent>{{"/A", lost}, {"/B", lost}}));
}

TEST(FolderEventCoalescer, AFailingDeliveryBecomesARescanRequestAndTheStreamGoesOn) {
    auto clock = std::make_shared<ManualClock>();
    Batches batches;
    bool failNext = true;  // touched only by the coalescer's thread
    auto record = batches.handler();
    FolderEventCoalescer coalescer(clock, 1s, {"/A", "/B"}, [&](std::vector<FolderEvent> batch) {
        record(std::move(batch));
        if (std::exchange(failNext, false)) {
            throw std::runtime_error("the listener failed");
        }
    });
    coalescer.add({{"/A/X.app", f::itemCreated}});
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(batches.waitForCount(1));  // handed over, then lost to the failure
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(batches.waitForCount(2));
    const auto lost = f::mustScanSubDirs | f::userDropped;
    EXPECT_EQ(batches.list[1], (std::vector<FolderEvent>{{"/A", lost}, {"/B", lost}}));

    coalescer.add({{"/B/Y.app", f::itemRemoved}});
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(batches.waitForCount(3));
    EXPECT_EQ(batches.list[2], (std::vector<FolderEvent>{{"/B/Y.app", f::itemRemoved}}));
}

TEST(FolderEventCoalescer, AFailedSourceAsksForARescanOfEveryRoot) {
    auto clock = std::make_shared<ManualClock>();
    Batches batches;
    FolderEventCoalescer coalescer(clock, 1s, {"/A"}, batches.handler());
    coalescer.add({{"/A/X.app", f::itemCreated}});
    coalescer.reportFailure();
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(batches.waitForCount(1));
    EXPECT_EQ(batches.list[0],
              (std::vector<FolderEvent>{{"/A", f::mustScanSubDirs | f::userDropped}}));
}

TEST(FolderEventCoalescer, AListenerThatAlwaysFailsEndsTheThreadNotTheProcess) {
    auto clock = std::make_shared<ManualClock>();
    Batches batches;
    auto record = batches.handler();
    FolderEventCoalescer coalescer(clock, 1s, {"/A"}, [&](std::vector<FolderEvent> batch) {
        record(std::move(batch));
        throw std::runtime_error("the listener failed");
    });
    coalescer.add({{"/A/X.app", f::itemCreated}});
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(batches.waitForCount(1));
    ASSERT_TRUE(clock->waitForSleepers(1));
    clock->advance(1s);
    ASSERT_TRUE(batches.waitForCount(2));  // the batch, then the rescan request: both failed
    coalescer.add({{"/A/Y.app", f::itemCreated}});  // harmless once the thread has ended
}

TEST(FolderEventCoalescer, StopsWithoutDeliveringWhatIsNotDue) {
    auto clock = std::make_shared<ManualClock>();
    Batches batches;
    {
        FolderEventCoalescer coalescer(clock, 5s, {"/A"}, batches.handler());
        coalescer.add({{"/A/X.app", f::itemCreated}});
        ASSERT_TRUE(clock->waitForSleepers(1));
    }
    clock->advance(10s);
    EXPECT_EQ(batches.count(), 0u);
}

}  // namespace
}  // namespace quellmark
