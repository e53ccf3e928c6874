#pragma once
// The name line of the progress band: the names of the applications a pass checked, rolling past
// like a tape at a steady pace (or one at a time, calmly, when the system asks for reduced
// motion). Names that arrive faster than the pace are skipped rather than queued, so no name is
// shown more than `maxLag` after its application was checked.
//
// Times are seconds on the progress tracker's clock. Pure functions; any thread. The schedule is
// recomputed at every poll (ten times a second): one linear walk over the arrivals.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quellmark {

struct ScanNameTape {
    /// A checked application: its display name and when it was checked.
    struct Arrival {
        std::string name;
        double at = 0;
        friend bool operator==(const Arrival&, const Arrival&) = default;
    };
    /// A name on the tape: `id` is its arrival's position in the pass; shown from `at` on.
    struct Slot {
        std::int64_t id = 0;
        std::string name;
        double at = 0;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    /// What the name line shows: the passing tape, or one still name (or none).
    struct Passing {
        std::vector<Slot> slots;
        friend bool operator==(const Passing&, const Passing&) = default;
    };
    struct Still {
        std::optional<std::string> name;
        friend bool operator==(const Still&, const Still&) = default;
    };
    using Line = std::variant<Passing, Still>;

    struct Pace {
        double interval = 0;  // seconds between two names shown
        double maxLag = 0;    // the longest a name may be shown after it arrived
        friend bool operator==(const Pace&, const Pace&) = default;
    };
    static constexpr Pace lively{0.1, 1.0};
    static constexpr Pace calm{0.5, 1.0};
    /// The most names the tape holds at once.
    static constexpr std::size_t kept = 24;

    /// The slots of the arrivals at this pace, skipping those that would lag too far.
    static std::vector<Slot> schedule(std::span<const Arrival> arrivals, Pace pace);
    /// The last `limit` slots due at `now` (none for a limit below 1).
    static std::vector<Slot> shown(std::span<const Slot> slots, double now, std::int64_t limit);
    /// The last slot due at `now`.
    static std::optional<Slot> current(std::span<const Slot> slots, double now);
    /// The line at `now`: the passing tape at the lively pace, or the current name at the calm
    /// pace when motion is reduced.
    static Line line(std::span<const Arrival> arrivals, double now, bool reduceMotion);
};

}  // namespace quellmark
