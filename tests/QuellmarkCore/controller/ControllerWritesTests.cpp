// The controller's writes: the history of ended updates is written off the GUI thread, several
// records at a time, and a settings change that cannot be written is shown, kept and written
// once the file can be written again.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "QuellmarkCore/preferences/PreferenceWriter.hpp"
#include "tests/QuellmarkCore/controller/ControllerTestKit.hpp"

namespace quellmark {
namespace {

ScanResult writesScan(int count) {
    std::vector<AvailableUpdate> updates;
    for (int i = 0; i < count; ++i) {
        updates.push_back(feedUpdate("app" + std::to_string(i)));
    }
    return updatesScan(updates);
}

TEST(ControllerWrites, UpdateAllOfFiftyEndedUpdatesWritesTheHistoryOffTheGuiThread) {
    constexpr int kApps = 50;
    ControllerKit kit(writesScan(kApps));
    const auto guiThread = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<std::thread::id> writers;
    std::size_t recordsWritten = 0;
    const auto history = kit.environment->services().history;
    kit.adjust = [&](UpdateController::Dependencies& deps) {
        deps.appendHistory = [&, history](const std::vector<HistoryRecord>& records) {
            {
                std::lock_guard lock(mutex);
                writers.push_back(std::this_thread::get_id());
                recordsWritten += records.size();
            }
            history->appendOrThrow(records);
        };
    };
    kit.build();

    kit.controller->updateAll();
    ASSERT_TRUE(kit.engineSide->waitForEnqueued(1));
    ASSERT_EQ(kit.engineSide->enqueued()[0].ids.size(), static_cast<std::size_t>(kApps));
    // Each update ends in its own snapshot, as the engine reports them.
    AppUpdateStates states;
    for (int i = 0; i < kApps; ++i) {
        states.insert_or_assign("app" + std::to_string(i), AppUpdateState::installed("1.1", true));
        kit.engineTakes(states);
        kit.clock->advance(StateSnapshotPacer::interval);
    }
    kit.settleWrites();

    std::lock_guard lock(mutex);
    EXPECT_EQ(recordsWritten, static_cast<std::size_t>(kApps));
    EXPECT_EQ(history->records().size(), static_cast<std::size_t>(kApps));
    for (const auto& writer : writers) {
        EXPECT_NE(writer, guiThread) << "the history was written on the GUI thread";
    }
    EXPECT_FALSE(kit.controller->storageError());
}

TEST(ControllerWrites,
     ARefusalRememberedWhileTheSettingsCannotBeWrittenIsShownKeptAndWrittenLater) {
    ControllerKit kit;
    kit.build();
    const auto file = kit.dir.path() / UpdatePreferences::fileName;
    // A folder where the file should be: nothing can replace it.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);

    RefusedRelease refused;
    refused.version = "2.0";
    // The engine remembers a refusal on its own thread.
    std::thread engineThread([&] {
        kit.environment->makeEngineDependencies().remember->rememberRefusal("com.example.editor",
                                                                   refused);
    });
    engineThread.join();
    kit.settleWrites();
    EXPECT_EQ(kit.controller->storageError(), std::string(UpdateController::kPreferencesNotSaved));
    EXPECT_TRUE(kit.environment->preferenceWriter()->failing());

    // The person's own change fails too, and is kept with it.
    kit.controller->turnOffRunNotices();
    kit.settleWrites();
    EXPECT_FALSE(kit.controller->prefs().showRunNotices);
    EXPECT_EQ(kit.controller->storageError(), std::string(UpdateController::kPreferencesNotSaved));

    // Once the file can be written, the next write carries both.
    std::filesystem::remove(file);
    kit.controller->hideUncoveredNotice();
    kit.settleWrites();
    const auto stored = UpdatePreferences::load(file);
    EXPECT_TRUE(stored.refusedReleases.contains("com.example.editor"));
    EXPECT_FALSE(stored.showRunNotices);
    EXPECT_FALSE(stored.showUncoveredNotice);
    EXPECT_EQ(kit.controller->prefs(), stored);
    EXPECT_FALSE(kit.controller->storageError());
    EXPECT_FALSE(kit.environment->preferenceWriter()->failing());
}

}  // namespace
}  // namespace quellmark
