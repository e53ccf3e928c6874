// When the temporary files are measured again, from the engine's states.
#include <gtest/gtest.h>

#include "QuellmarkCore/engine/TemporaryFilesWatch.hpp"

namespace quellmark {
namespace {

using State = AppUpdateState;

TEST(TemporaryFilesWatchTest, AsksForAMeasurementWhenAnUpdateEndsOrAnAppLeaves) {
    TemporaryFilesWatch watch;
    EXPECT_FALSE(watch.note({{"a", State::downloading()}, {"b", State::installed("2", true)}}));
    // Still under way, in another working state: nothing ended.
    EXPECT_FALSE(watch.note({{"a", State::verifying(VerifyStage::unpacking)},
                             {"b", State::installed("2", true)}}));
    // Only a new application appeared.
    EXPECT_FALSE(watch.note({{"a", State::verifying(VerifyStage::unpacking)},
                             {"b", State::installed("2", true)},
                             {"c", State::queued(1)}}));
    // "a" finished.
    EXPECT_TRUE(watch.note({{"a", State::installed("3", true)},
                            {"b", State::installed("2", true)},
                            {"c", State::queued(1)}}));
    // "b" (finished) left the states.
    EXPECT_TRUE(watch.note({{"a", State::installed("3", true)}, {"c", State::queued(1)}}));
    // "c" (unfinished) left the states.
    EXPECT_TRUE(watch.note({{"a", State::installed("3", true)}}));

    for (const State& ended : {State::installedUnchanged("1"), State::skipped("open"),
                               State::failed("no", false), State::plain(State::Kind::cancelled)}) {
        TemporaryFilesWatch each;
        each.note({{"a", State::plain(State::Kind::waitingForPassword)}});
        EXPECT_TRUE(each.note({{"a", ended}})) << static_cast<int>(ended.kind);
    }
}

}  // namespace
}  // namespace quellmark
