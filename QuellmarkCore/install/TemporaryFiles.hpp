#pragma once
// What the update engine's leftovers take on disk, split into what a clean-up may take and what
// an update still under way needs, with the two small tools the interface uses around the
// measurement: `Order` numbers successive measurements so a slow older one never overwrites a
// newer one, and `Watch` tells from the engine's states when a new measurement is due.
//
// Thread contract: plain values; each lives in its owner and changes only through its owner.

#include <cstdint>
#include <set>
#include <string>

#include "QuellmarkCore/install/AppUpdateState.hpp"

namespace quellmark {

struct TemporaryFiles {
    std::int64_t reclaimable = 0;  // bytes in entries no running update needs
    std::int64_t inUse = 0;        // bytes in entries of applications still in the engine

    /// A decimal gigabyte: the point from which a clean-up is offered.
    static constexpr std::int64_t noticeThreshold = 1'000'000'000;

    bool offersCleanUp() const noexcept { return reclaimable >= noticeThreshold; }
    bool canClean() const noexcept { return reclaimable > 0; }

    friend bool operator==(const TemporaryFiles&, const TemporaryFiles&) = default;

    /// Take a number before a measurement starts; apply its result only while `isLatest`.
    struct Order {
        std::int64_t latest = 0;

        /// One more than the last number; running past the largest number stops the program.
        std::int64_t next();
        bool isLatest(std::int64_t number) const noexcept { return number == latest; }

        friend bool operator==(const Order&, const Order&) = default;
    };

    struct Watch {
        std::set<std::string> unfinished;  // ids whose update was under way at the last note
        std::set<std::string> known;       // every id in the engine's states at the last note

        /// Notes the engine's current states; true when the temporary files should be measured
        /// again: an update that was under way ended (or its app left the states), or an app
        /// left the states. An app merely new in the states is measured once its update ends.
        bool note(const AppUpdateStates& states);

        friend bool operator==(const Watch&, const Watch&) = default;
    };
};

}  // namespace quellmark
