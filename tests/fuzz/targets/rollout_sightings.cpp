// The staged-rollout sightings file: the sightings a store holds after writing its file are the
// sightings a new store reads from it.

#include "QuellmarkCore/scanning/resolver/StagedRolloutSightings.hpp"
#include "QuellmarkCore/support/Clock.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(rollout_sightings) {
    withinLinearTime(data.size(), [&] {
        const auto folder = freshFolder("rollout_sightings");
        const auto file = folder / StagedRolloutSightings::fileName;
        writeScratch("rollout_sightings/" + std::string(StagedRolloutSightings::fileName), data);
        const auto clock = std::make_shared<ManualClock>();
        StagedRolloutSightings first(file, clock);
        const auto ahead = [](const std::string&) { return true; };
        first.clockStart("1.0", "fuzz.written", ahead, clock->now());  // writes the file whole
        StagedRolloutSightings second(file, clock);
        check(second.snapshot() == first.snapshot(), "sightings read differently once stored");
    });
}

}  // namespace quellmark::fuzz
