#pragma once
// When to rescan the applications an install changed on disk: once the engine has been quiet for
// `quietSeconds` after its latest report, and once no application is in a working engine state
// (looking again every `lookAgainSeconds` while one is). The collected ids then go to one pass over
// the changed applications. A plain value with no timer of its own; `InstallRescanner` drives it.
// Times are readings of a monotonic clock.
//
// Thread contract: a plain value without a lock; its owner keeps it on one thread (or under its
// own mutex).

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "QuellmarkCore/engine/AppUpdateState.hpp"

namespace quellmark {

struct InstallRescanSchedule {
    using TimePoint = std::chrono::steady_clock::time_point;
    using Seconds = std::chrono::duration<double>;

    /// Ask again after `seconds`.
    struct Wait {
        Seconds seconds{};
        friend bool operator==(const Wait&, const Wait&) = default;
    };
    /// Nothing awaits a rescan.
    struct Nothing {
        friend bool operator==(const Nothing&, const Nothing&) = default;
    };
    /// Take `started()` and run the pass now.
    struct Start {
        friend bool operator==(const Start&, const Start&) = default;
    };
    using Step = std::variant<Wait, Nothing, Start>;

    static constexpr Seconds quietSeconds{2.5};
    static constexpr Seconds lookAgainSeconds{2.5};

    /// When the engine last reported changed applications; absent when nothing awaits a rescan.
    std::optional<TimePoint> lastLanding;
    /// Every id reported since the last rescan started.
    std::set<std::string> touched;

    void landed(TimePoint at, const std::set<std::string>& ids);
    /// Does not change the value. A `now` before the landing (a clock set back) waits longer than
    /// the quiet period; exactly the quiet period after it does not wait.
    Step step(TimePoint now, bool engineWorking) const;
    /// The ids to rescan; empties `touched` and clears `lastLanding`.
    std::set<std::string> started();

    /// Whether any application is in a state in which the engine is still working on it
    /// (queued, downloading, verifying, ready, waiting for companions or a password, installing,
    /// finishing the swap). States that wait on the user or an outside installer, and ended ones,
    /// do not count. An empty map is idle.
    static bool engineWorking(const AppUpdateStates& states);
    static bool isWorking(AppUpdateState::Kind kind);

    friend bool operator==(const InstallRescanSchedule&, const InstallRescanSchedule&) = default;
};

}  // namespace quellmark
