#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QuellmarkCore/look/LookStore.hpp"
#include "QuellmarkCore/platform/UserDefaults.hpp"
#include "QuellmarkCore/support/Clock.hpp"

namespace quellmark {
namespace {

using namespace std::chrono_literals;

/// Runs booked jobs when the manual clock has passed their time, as the event loop's timer would.
class ClockLookScheduler final : public LookScheduler {
public:
    explicit ClockLookScheduler(ManualClock& clock) : clock_(clock) {}

    void after(std::chrono::nanoseconds delay, std::function<void()> job) override {
        jobs_.push_back({clock_.monotonicNow() + delay, std::move(job)});
    }

    void advance(std::chrono::nanoseconds amount) {
        clock_.advance(amount);
        std::vector<Booked> due;
        std::erase_if(jobs_, [&](Booked& booked) {
            if (booked.when > clock_.monotonicNow()) {
                return false;
            }
            due.push_back(std::move(booked));
            return true;
        });
        for (auto& booked : due) {
            booked.job();
        }
    }

    std::size_t booked() const { return jobs_.size(); }

private:
    struct Booked {
        std::chrono::steady_clock::time_point when;
        std::function<void()> job;
    };
    ManualClock& clock_;
    std::vector<Booked> jobs_;
};

CustomLook lookWithInk(std::uint32_t ink) {
    CustomLook look = CustomLook::quellmark();
    look.dark.seeds.setInk(LookColor::fromHex(ink));
    return look;
}

class LookStoreTests : public ::testing::Test {
protected:
    std::unique_ptr<LookStore> makeStore() {
        auto store = std::make_unique<LookStore>(defaults, scheduler);
        store->onChange = [this] { ++repaints; };
        return store;
    }

    int customWrites() const { return writes; }

    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    ManualClock clock;
    std::shared_ptr<ClockLookScheduler> scheduler = std::make_shared<ClockLookScheduler>(clock);
    int repaints = 0;
    int writes = 0;
    Connection writeWatch = defaults->changed(CustomLook::storageKey).connect([this] { ++writes; });
};

TEST_F(LookStoreTests, SettlesTheFirstLookOnceAtLaunch) {
    struct Case {
        std::optional<std::string> stored;
        bool returning;
        bool suppressed;
        AppLook look;
        std::optional<std::string> storedAfter;
        bool noticeOwed;
    };
    const std::vector<Case> cases{
        {std::nullopt, false, false, AppLook::quellmark, std::nullopt, false},
        {std::nullopt, true, false, AppLook::classic, "classic", true},
        {std::nullopt, false, true, AppLook::classic, "classic", true},
        {"quellmark", true, true, AppLook::quellmark, "quellmark", false},
        {"classic", false, false, AppLook::classic, "classic", false},
        {"Quellmark", false, false, AppLook::quellmark, "Quellmark", false},
        {"dusk", true, false, AppLook::classic, "classic", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)") + (c.returning ? " returning" : "") +
                     (c.suppressed ? " suppressed" : ""));
        defaults = UserDefaults::inMemory();
        if (c.stored) {
            defaults->setString(app_look::storageKey, *c.stored);
        }
        LookStore store(defaults, scheduler);
        store.settle(c.returning, c.suppressed);
        EXPECT_EQ(store.look(), c.look);
        EXPECT_EQ(defaults->stringValue(app_look::storageKey), c.storedAfter);
        EXPECT_EQ(store.noticeOwed(), c.noticeOwed);
        EXPECT_EQ(store.showsNotice(), c.noticeOwed);
        EXPECT_EQ(defaults->contains(look_introduction::noticeOwedKey), c.noticeOwed);
    }
}

TEST_F(LookStoreTests, ReadsWhatAnEarlierLaunchStored) {
    defaults->setString(app_look::storageKey, "quellmark");
    defaults->setBool(CustomLook::enabledKey, true);
    defaults->setBool(look_introduction::noticeOwedKey, true);
    defaults->setString(CustomLook::storageKey, lookWithInk(0xFFFFFF).stored());
    const auto store = makeStore();
    EXPECT_EQ(store->choice(), LookChoice::custom);
    EXPECT_EQ(store->custom(), lookWithInk(0xFFFFFF));
    EXPECT_TRUE(store->noticeOwed());
    EXPECT_FALSE(store->showsNotice());  // owed, but the new look is already worn
    EXPECT_EQ(store->generation(), 0);
    // The worn custom look is in the snapshot from the start.
    EXPECT_EQ(store->drawn().value().tokens(LookAppearance::dark, false)[LookRole::ink].hexString(),
              "FFFFFF");

    defaults->setString(CustomLook::storageKey, "{not json");
    defaults->setString(app_look::storageKey, "modern");
    const auto unreadable = makeStore();
    EXPECT_EQ(unreadable->custom(), CustomLook::quellmark());
    EXPECT_EQ(unreadable->look(), AppLook::classic);
    EXPECT_EQ(defaults->stringValue(CustomLook::storageKey), "{not json");  // not written back
}

TEST_F(LookStoreTests, ChoosingTheCustomLookEndsTheNoticeAndBumpsTheGenerationOnce) {
    const auto store = makeStore();
    store->settle(true, false);
    ASSERT_EQ(store->look(), AppLook::classic);
    ASSERT_TRUE(store->showsNotice());
    const auto before = store->generation();
    repaints = 0;
    int announced = 0;
    const Connection watch = store->changed().connect([&] { ++announced; });

    store->choose(LookChoice::custom);
    EXPECT_EQ(defaults->stringValue(app_look::storageKey), "quellmark");
    EXPECT_TRUE(defaults->boolValue(CustomLook::enabledKey));
    EXPECT_FALSE(defaults->boolValue(look_introduction::noticeOwedKey, true));
    EXPECT_FALSE(store->noticeOwed());
    EXPECT_EQ(store->generation(), before + 1);
    EXPECT_EQ(repaints, 1);
    EXPECT_GE(announced, 1);
    EXPECT_EQ(store->drawn().value().generation, before + 1);
    EXPECT_TRUE(store->drawn().value().custom);

    // The same choice again writes the keys again but changes nothing visible.
    defaults->remove(CustomLook::enabledKey);
    store->choose(LookChoice::custom);
    EXPECT_TRUE(defaults->boolValue(CustomLook::enabledKey));
    EXPECT_EQ(store->generation(), before + 1);
    EXPECT_EQ(repaints, 1);
}

TEST_F(LookStoreTests, ChoosingClassicHidesTheHintAndKeepsAnOwedNotice) {
    defaults->setString(app_look::storageKey, "quellmark");
    defaults->setBool(CustomLook::enabledKey, true);
    defaults->setBool(look_introduction::noticeOwedKey, true);
    const auto store = makeStore();
    store->setShowsSwitchBackHint(true);
    store->choose(LookChoice::classic);
    EXPECT_FALSE(store->showsSwitchBackHint());
    EXPECT_TRUE(store->noticeOwed());
    EXPECT_TRUE(store->showsNotice());
    EXPECT_EQ(defaults->stringValue(app_look::storageKey), "classic");
    EXPECT_FALSE(defaults->boolValue(CustomLook::enabledKey, true));
    EXPECT_TRUE(defaults->boolValue(look_introduction::noticeOwedKey));
    EXPECT_EQ(store->generation(), 1);
    EXPECT_FALSE(store->drawn().value().custom);
}

TEST_F(LookStoreTests, TenQuickEditsAreWrittenOnceWithTheLastLook) {
    const auto store = makeStore();
    store->choose(LookChoice::custom);
    const auto generation = store->generation();
    for (std::uint32_t i = 0; i < 10; ++i) {
        store->setCustom(lookWithInk(0xF0F0F0 + i));
        scheduler->advance(20ms);
    }
    EXPECT_EQ(store->generation(), generation + 10);  // every edit of a worn look is visible
    EXPECT_EQ(customWrites(), 0);
    scheduler->advance(100ms);  // 0.3 s after the first edit
    EXPECT_EQ(customWrites(), 1);
    EXPECT_EQ(defaults->stringValue(CustomLook::storageKey), lookWithInk(0xF0F0F9).stored());
    EXPECT_FALSE(store->customUnwritten());

    // The next edit books a new write of its own.
    store->setCustom(lookWithInk(0x101010));
    scheduler->advance(299ms);
    EXPECT_EQ(customWrites(), 1);
    scheduler->advance(1ms);
    EXPECT_EQ(customWrites(), 2);
}

TEST_F(LookStoreTests, QuitWritesAPendingEditAndTheBookedWriteFindsNothing) {
    const auto store = makeStore();
    store->setCustom(lookWithInk(0x202020));
    store->setCustom(lookWithInk(0x303030));
    scheduler->advance(100ms);
    store->writePendingCustom();  // what the application does when it quits
    EXPECT_EQ(customWrites(), 1);
    EXPECT_EQ(defaults->stringValue(CustomLook::storageKey), lookWithInk(0x303030).stored());
    scheduler->advance(300ms);
    EXPECT_EQ(customWrites(), 1);
    store->writePendingCustom();
    EXPECT_EQ(customWrites(), 1);
}

TEST_F(LookStoreTests, EditingALookThatIsNotWornRedrawsNothingButIsStillWritten) {
    const auto store = makeStore();
    ASSERT_EQ(store->look(), AppLook::classic);
    int announced = 0;
    const Connection watch = store->changed().connect([&] { ++announced; });
    store->setCustom(lookWithInk(0x404040));
    EXPECT_EQ(store->custom(), lookWithInk(0x404040));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(store->generation(), 0);
    EXPECT_EQ(repaints, 0);
    EXPECT_FALSE(store->drawn().value().custom);
    scheduler->advance(300ms);
    EXPECT_EQ(customWrites(), 1);

    // An equal look changes nothing and books nothing.
    store->setCustom(lookWithInk(0x404040));
    EXPECT_EQ(scheduler->booked(), 0u);
    EXPECT_EQ(announced, 1);
    EXPECT_FALSE(store->customUnwritten());
}

TEST_F(LookStoreTests, ABookedWriteOutlivingItsStoreDoesNothing) {
    auto store = makeStore();
    store->setCustom(lookWithInk(0x505050));
    store.reset();
    scheduler->advance(300ms);
    EXPECT_EQ(customWrites(), 0);
}

TEST_F(LookStoreTests, StoreWithoutDefaultsWorksInMemory) {
    LookStore store(nullptr, scheduler);
    store.settle(true, false);
    EXPECT_EQ(store.look(), AppLook::classic);
    EXPECT_TRUE(store.noticeOwed());
    store.setCustom(lookWithInk(0x606060));
    EXPECT_EQ(scheduler->booked(), 0u);
    store.choose(LookChoice::custom);
    EXPECT_EQ(store.custom(), lookWithInk(0x606060));
    EXPECT_FALSE(store.noticeOwed());
}

TEST_F(LookStoreTests, SnapshotFollowsTheWornLookForOtherThreads) {
    const auto store = makeStore();
    EXPECT_EQ(store->bandAppearance(LookAppearance::light), LookAppearance::dark);
    EXPECT_EQ(store->bandAppearance(LookAppearance::dark), LookAppearance::dark);
    CustomLook matching = CustomLook::quellmark();
    matching.style.topBar = TopBar::matchWindow;
    store->setCustom(matching);
    store->choose(LookChoice::custom);
    EXPECT_EQ(store->bandAppearance(LookAppearance::light), LookAppearance::light);
    const auto snapshot = store->drawn().value();
    EXPECT_EQ(snapshot.style.topBar, TopBar::matchWindow);
    EXPECT_EQ(snapshot.tokens(LookAppearance::light, true)[LookRole::ink2],
              snapshot.tokens(LookAppearance::light, false)[LookRole::ink]);

    std::int64_t seen = -1;
    std::thread reader([&] { seen = store->trackedGeneration(); });
    reader.join();
    EXPECT_EQ(seen, store->generation());
    EXPECT_EQ(store->trackedGeneration(), store->generation());
}

}  // namespace
}  // namespace quellmark
