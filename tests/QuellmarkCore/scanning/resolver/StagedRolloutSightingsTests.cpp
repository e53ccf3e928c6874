#include "QuellmarkCore/scanning/resolver/StagedRolloutSightings.hpp"

#include "QuellmarkCore/support/Date.hpp"
#include "tests/support/TempDir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Sightings = StagedRolloutSightings;

constexpr std::string_view kApp = "com.example.rollout";

struct Fixture {
    testing::TempDir dir;
    std::filesystem::path file = dir / "support/staged-rollout-sightings.json";
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::set<std::string> ahead{"4.2", "4.3"};

    Sightings::StillAhead stillAhead() const {
        return [this](const std::string& key) { return ahead.contains(key); };
    }
    std::unique_ptr<Sightings> open() const { return std::make_unique<Sightings>(file, clock); }
    nlohmann::json stored() const {
        return nlohmann::json::parse(dir.read("support/" + std::string(Sightings::fileName)));
    }
};

TEST(StagedRolloutSightings, HoldsUntilTheWaitHasPassedSinceTheFirstSighting) {
    struct Row {
        std::chrono::seconds wait;
        std::chrono::hours later;
        bool held;
    };
    for (const Row& row : {Row{Sightings::hold, 47h, true}, Row{Sightings::hold, 49h, false},
                           Row{Sightings::holdForItsOwnUpdater, 47h, true},
                           Row{Sightings::holdForItsOwnUpdater, 49h, true},
                           Row{Sightings::holdForItsOwnUpdater, 14 * 24h - 1h, true},
                           Row{Sightings::holdForItsOwnUpdater, 14 * 24h + 1h, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << row.wait.count() << " s after " << row.later.count() << " h");
        Fixture f;
        auto sightings = f.open();
        EXPECT_TRUE(sightings->holds("4.2", kApp, f.stillAhead(), row.wait));  // first sighting
        f.clock->advance(row.later);
        EXPECT_EQ(sightings->holds("4.2", kApp, f.stillAhead(), row.wait), row.held);
    }
}

TEST(StagedRolloutSightings, ANewerReleaseInheritsTheClockUntilTheCopyCatchesUp) {
    Fixture f;
    auto sightings = f.open();
    const Date first = f.clock->now();
    EXPECT_TRUE(sightings->holds("4.2", kApp, f.stillAhead(), Sightings::hold));
    f.clock->advance(30h);
    const Date second = f.clock->now();
    EXPECT_EQ(sightings->clockStart("4.3", kApp, f.stillAhead(), second), first);
    f.clock->advance(19h);  // 49 h after the first sighting, 19 h after the second
    EXPECT_FALSE(sightings->holds("4.3", kApp, f.stillAhead(), Sightings::hold));

    // The copy reaches 4.2: its sighting goes, and 4.3's own clock counts.
    f.ahead.erase("4.2");
    EXPECT_TRUE(sightings->holds("4.3", kApp, f.stillAhead(), Sightings::hold));
    EXPECT_EQ(sightings->clockStart("4.3", kApp, f.stillAhead(), f.clock->now()), second);
    EXPECT_EQ(f.stored()[std::string(kApp)].size(), 1u);
    EXPECT_EQ(f.stored()[std::string(kApp)]["4.3"], dates::formatIso8601(second));
}

TEST(StagedRolloutSightings, AVersionNotAheadIsNeitherHeldNorRecorded) {
    Fixture f;
    auto sightings = f.open();
    EXPECT_FALSE(sightings->holds("4.1", kApp, f.stillAhead(), Sightings::hold));
    EXPECT_TRUE(sightings->snapshot().empty());
    EXPECT_FALSE(std::filesystem::exists(f.file));
}

TEST(StagedRolloutSightings, OtherApplicationsSightingsAreForgottenAfterSixtyDays) {
    Fixture f;
    const Date start = f.clock->now();
    f.dir.write("support/staged-rollout-sightings.json",
                nlohmann::json{
                    {"com.example.old", {{"1.0", dates::formatIso8601(start - 60 * 24h)}}},
                    {"com.example.recent", {{"2.0", dates::formatIso8601(start - 60 * 24h + 1s)}}}}
                    .dump());
    auto sightings = f.open();
    sightings->clockStart("4.2", kApp, f.stillAhead(), start);
    const auto stored = f.stored();
    EXPECT_FALSE(stored.contains("com.example.old"));
    EXPECT_TRUE(stored.contains("com.example.recent"));
    EXPECT_EQ(stored[std::string(kApp)]["4.2"], dates::formatIso8601(start));
}

TEST(StagedRolloutSightings, KeepsFirstSightingsAcrossLaunchesAndRewritesOnlyOnChange) {
    Fixture f;
    const Date first = f.clock->now() + 250ms;  // sub-second part: the file keeps whole seconds
    f.open()->clockStart("4.2", kApp, f.stillAhead(), first);

    f.clock->advance(1h);
    auto relaunched = f.open();
    const Date start = relaunched->clockStart("4.2", kApp, f.stillAhead(), f.clock->now());
    EXPECT_EQ(start, std::chrono::floor<std::chrono::seconds>(first));
    // Nothing changed: the file was not written again. Replace it behind the object's back to
    // show that, and that it is not read again either.
    f.dir.write("support/staged-rollout-sightings.json", "{}");
    relaunched->clockStart("4.2", kApp, f.stillAhead(), f.clock->now());
    EXPECT_EQ(f.dir.read("support/staged-rollout-sightings.json"), "{}");
}

TEST(StagedRolloutSightings, ACorruptFileCountsAsEmptyAndIsKeptAside) {
    Fixture f;
    f.dir.write("support/staged-rollout-sightings.json", "{not json");
    auto sightings = f.open();
    EXPECT_TRUE(sightings->holds("4.2", kApp, f.stillAhead(), Sightings::hold));
    EXPECT_EQ(f.stored()[std::string(kApp)]["4.2"], dates::formatIso8601(f.clock->now()));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir / "support")) {
        aside += entry.path().filename().string().find(".unreadable-") != std::string::npos;
    }
    EXPECT_EQ(aside, 1);
}

TEST(StagedRolloutSightings, WorksInMemoryWithoutAFileAndWhenTheFolderCannotBeMade) {
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "folder blocked by a file" : "no state file");
        Fixture f;
        f.dir.write("blocker", "a file where the folder should be");
        auto sightings =
            blocked ? std::make_unique<Sightings>(f.dir / "blocker/sightings.json", f.clock)
                    : std::make_unique<Sightings>(std::nullopt, f.clock);
        EXPECT_TRUE(sightings->holds("4.2", kApp, f.stillAhead(), Sightings::hold));
        f.clock->advance(47h);
        EXPECT_TRUE(sightings->holds("4.2", kApp, f.stillAhead(), Sightings::hold));
        f.clock->advance(2h);
        EXPECT_FALSE(sightings->holds("4.2", kApp, f.stillAhead(), Sightings::hold));
    }
}

TEST(StagedRolloutSightings, APredicateThatCallsBackDoesNotDeadlock) {
    Fixture f;
    auto sightings = f.open();
    Sightings::StillAhead reentrant = [&](const std::string& key) {
        return !sightings->snapshot().empty() || key == "4.2";
    };
    sightings->clockStart("4.2", kApp, reentrant, f.clock->now());
    EXPECT_TRUE(sightings->holds("4.3", kApp, reentrant, Sightings::hold));
}

}  // namespace
}  // namespace quellmark
