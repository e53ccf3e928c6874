#pragma once
// What the update engine's leftovers take on disk, split into what a clean-up may take and what
// an update still under way needs, and `Order`, which numbers successive measurements so a slow
// older one never overwrites a newer one. (`TemporaryFilesWatch`, beside the engine's states,
// tells when a new measurement is due.)
//
// Thread contract: plain values; each lives in its owner and changes only through its owner.

#include <cstdint>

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
};

}  // namespace quellmark
