#include "QuellmarkCore/process/VerificationTurn.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "QuellmarkCore/support/Error.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quellmark {
namespace {

using Precedence = VerificationTurn::Precedence;
using std::chrono_literals::operator""s;

/// A turn on a manual clock, with a log of the bodies that ran, in order.
struct TurnFixture {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    VerificationTurn turn{clock};
    std::mutex mutex;
    std::vector<std::string> ran;

    void note(const std::string& name) {
        std::lock_guard lock(mutex);
        ran.push_back(name);
    }

    /// A thread that holds the turn until `release` counts down.
    std::jthread holder(std::latch& release, double patience = 1000,
                        Precedence precedence = Precedence::background) {
        std::jthread thread([this, &release, patience, precedence] {
            turn.take(InstallChild::signature, patience, precedence, {}, [&] {
                release.wait();
                note("holder");
                return 0;
            });
        });
        EXPECT_TRUE(turn.waitForLine(1));
        return thread;
    }
};

TEST(VerificationTurnTests, ASingleTakeHoldsAtOnceForEitherPrecedence) {
    for (const auto precedence : {Precedence::install, Precedence::background}) {
        TurnFixture fixture;
        const auto line = fixture.turn.take(InstallChild::gatekeeper, 5, precedence, {},
                                            [&] { return fixture.turn.line(); });
        EXPECT_EQ(line, std::vector<Precedence>{precedence});
        EXPECT_TRUE(fixture.turn.line().empty());
    }
}

TEST(VerificationTurnTests, InstallTicketsGoAheadOfBackgroundOnesButNotAheadOfTheHolder) {
    TurnFixture fixture;
    std::latch release(1);
    auto holder = fixture.holder(release);
    std::vector<std::jthread> waiters;
    const std::vector<std::pair<std::string, Precedence>> arrivals = {
        {"I1", Precedence::install}, {"B2", Precedence::background}, {"I2", Precedence::install}};
    for (std::size_t index = 0; index < arrivals.size(); ++index) {
        const std::string name = arrivals[index].first;
        const Precedence precedence = arrivals[index].second;
        waiters.emplace_back([&fixture, name, precedence] {
            fixture.turn.take(InstallChild::signature, 600, precedence, {},
                              [&] { fixture.note(name); });
        });
        ASSERT_TRUE(fixture.turn.waitForLine(index + 2));
    }
    EXPECT_EQ(fixture.turn.line(), (std::vector<Precedence>{Precedence::background,
                                                            Precedence::install,
                                                            Precedence::install,
                                                            Precedence::background}));
    release.count_down();
    holder.join();
    waiters.clear();
    EXPECT_EQ(fixture.ran, (std::vector<std::string>{"holder", "I1", "I2", "B2"}));
}

TEST(VerificationTurnTests, InstallWorkPastItsPatienceRunsWithoutTheTurn) {
    TurnFixture fixture;
    std::latch release(1);
    auto holder = fixture.holder(release, std::numeric_limits<double>::infinity());
    std::jthread waiter([&] {
        fixture.turn.take(InstallChild::signature, 5, Precedence::install, {}, [&] {
            fixture.note("install ran with line " + std::to_string(fixture.turn.line().size()));
        });
    });
    ASSERT_TRUE(fixture.turn.waitForLine(2));
    fixture.clock->advance(5s);
    waiter.join();
    // The holder is untouched: it still holds and its body has not ended.
    EXPECT_EQ(fixture.ran, std::vector<std::string>{"install ran with line 1"});
    EXPECT_EQ(fixture.turn.line(), std::vector<Precedence>{Precedence::background});
    release.count_down();
}

TEST(VerificationTurnTests, AHolderPastItsPatienceIsDroppedAndTheNextHoldsFromThen) {
    TurnFixture fixture;
    std::latch release(1);
    auto holder = fixture.holder(release, 10);
    std::latch nextHolds(1);
    std::latch nextRelease(1);
    std::jthread next([&] {
        fixture.turn.take(InstallChild::gatekeeper, 10, Precedence::background, {}, [&] {
            nextHolds.count_down();
            nextRelease.wait();
            fixture.note("next");
        });
    });
    ASSERT_TRUE(fixture.turn.waitForLine(2));
    fixture.clock->advance(10s);
    nextHolds.wait();  // the hung holder no longer keeps the turn
    EXPECT_EQ(fixture.turn.line(), std::vector<Precedence>{Precedence::background});

    // A third ticket waits behind the new holder, whose patience counts from the drop: 9 s after
    // it the new holder still holds, at 10 s it is dropped in turn.
    std::latch thirdHolds(1);
    std::jthread third([&] {
        fixture.turn.take(InstallChild::signature, 600, Precedence::background, {}, [&] {
            fixture.note("third");
            thirdHolds.count_down();
        });
    });
    ASSERT_TRUE(fixture.turn.waitForLine(2));
    fixture.clock->advance(9s);
    EXPECT_EQ(fixture.turn.line().size(), 2U);
    fixture.clock->advance(1s);
    thirdHolds.wait();

    // The dropped holders end later; their leaving removes nothing.
    release.count_down();
    nextRelease.count_down();
    holder.join();
    next.join();
    third.join();
    EXPECT_TRUE(fixture.turn.line().empty());
}

TEST(VerificationTurnTests, AStoppedWaiterLeavesAtOnceAndOthersKeepTheirPlaces) {
    TurnFixture fixture;
    std::latch release(1);
    auto holder = fixture.holder(release);
    std::stop_source stop;
    bool cancelled = false;
    bool stoppedBodyRan = false;
    std::jthread stopped([&] {
        try {
            fixture.turn.take(InstallChild::signature, 600, Precedence::install,
                              stop.get_token(), [&] { stoppedBodyRan = true; });
        } catch (const CancelledError&) {
            cancelled = true;
        }
    });
    ASSERT_TRUE(fixture.turn.waitForLine(2));
    std::jthread other([&] {
        fixture.turn.take(InstallChild::signature, 600, Precedence::background, {},
                          [&] { fixture.note("other"); });
    });
    ASSERT_TRUE(fixture.turn.waitForLine(3));
    stop.request_stop();
    stopped.join();  // released while the holder still holds
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(stoppedBodyRan);
    EXPECT_EQ(fixture.turn.line(),
              (std::vector<Precedence>{Precedence::background, Precedence::background}));
    release.count_down();
    holder.join();
    other.join();
    EXPECT_EQ(fixture.ran, (std::vector<std::string>{"holder", "other"}));
}

TEST(VerificationTurnTests, AFailingHolderHandsTheTurnOnAndItsFailurePassesUnchanged) {
    TurnFixture fixture;
    std::latch release(1);
    std::jthread failing([&] {
        EXPECT_THROW(fixture.turn.take(InstallChild::signature, 600, Precedence::background, {},
                                       [&]() -> int {
                                           release.wait();
                                           throw std::out_of_range("tool failed");
                                       }),
                     std::out_of_range);
    });
    ASSERT_TRUE(fixture.turn.waitForLine(1));
    std::jthread next([&] {
        fixture.turn.take(InstallChild::signature, 600, Precedence::background, {},
                          [&] { fixture.note("next"); });
    });
    ASSERT_TRUE(fixture.turn.waitForLine(2));
    release.count_down();
    next.join();
    EXPECT_EQ(fixture.ran, std::vector<std::string>{"next"});
}

TEST(VerificationTurnTests, CopyChildrenNeverTouchTheLine) {
    TurnFixture fixture;
    std::latch release(1);
    auto holder = fixture.holder(release);
    std::stop_source stopped;
    stopped.request_stop();
    for (const auto child : {InstallChild::backup, InstallChild::stage}) {
        // Even a requested stop is not asked: copies are stopped by their executor.
        const auto line = fixture.turn.take(child, 1, Precedence::install, stopped.get_token(),
                                            [&] { return fixture.turn.line(); });
        EXPECT_EQ(line, std::vector<Precedence>{Precedence::background});
    }
    release.count_down();
}

}  // namespace
}  // namespace quellmark
