#pragma once
// Whether a new reading of the engine's states goes to the interface at once or is held for a
// moment: while only transfers moved, rows redraw at most four times a second; anything else is
// applied at once. The controller applies on `applyNow`, and on `holdUntil` keeps the newest
// reading and applies it at that time (a later reading replaces the held one).
//
// Times are on the monotonic clock: pacing is an age, not a date.
//
// Thread contract: a plain value owned by the controller; the main thread.

#include <chrono>
#include <optional>

#include "QuellmarkCore/engine/AppUpdateState.hpp"

namespace quellmark {

struct StateSnapshotPacer {
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::milliseconds interval{250};

    struct Decision {
        enum class Kind { holdUntil, applyNow };
        Kind kind = Kind::applyNow;
        TimePoint until{};  // for holdUntil

        static Decision applyNow() { return {}; }
        static Decision holdUntil(TimePoint at) { return {Kind::holdUntil, at}; }

        friend bool operator==(const Decision& a, const Decision& b) {
            return a.kind == b.kind && (a.kind == Kind::applyNow || a.until == b.until);
        }
    };

    /// When the last reading was applied; nothing before the first.
    std::optional<TimePoint> lastTakenAt;

    /// Holds `incoming` until `interval` after the last applied reading when nothing but
    /// transfers moved and that time is still ahead; otherwise notes `now` and applies it.
    Decision decide(const AppUpdateStates& applied, const AppUpdateStates& incoming, bool alsoMoved,
                    TimePoint now);

    /// The same ids on both sides, something differs, and every difference is a download on
    /// both sides.
    static bool onlyTransfersMoved(const AppUpdateStates& from, const AppUpdateStates& to);

    friend bool operator==(const StateSnapshotPacer&, const StateSnapshotPacer&) = default;
};

}  // namespace quellmark
