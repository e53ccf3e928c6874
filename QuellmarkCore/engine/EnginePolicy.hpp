#pragma once
// What one run of updates may do, and the four kinds of runs there are.
// Thread contract: a plain value; any thread.

namespace quellmark {

struct EnginePolicy {
    bool allowsAdmin = false;                       // may use administrator rights
    bool allowsHandoff = false;                     // may hand an update to the developer's installer
    bool quitsRunningApps = false;                  // may quit running apps to update them
    bool startsOnlyWhileTheScheduleAllows = false;  // items start only while the schedule allows
    bool forcesQuit = false;                        // apps that refuse to quit are force quit

    /// A person's update action.
    static constexpr EnginePolicy interactive() { return {true, true, true, false, false}; }
    /// A person's update action that asks for force quitting.
    static constexpr EnginePolicy forceQuit() { return {true, true, true, false, true}; }
    /// An unattended run started from a notification's action.
    static constexpr EnginePolicy background() { return {false, false, false, false, false}; }
    /// Scheduled unattended runs and installs when apps quit.
    static constexpr EnginePolicy scheduled() { return {false, false, false, true, false}; }

    friend constexpr bool operator==(const EnginePolicy&, const EnginePolicy&) = default;
};

/// How an update's run started. The history stores it; records of older versions lack it.
enum class StartedBy { person, automatic };

/// `automatic` for a run whose items start only while the schedule allows, else `person`.
constexpr StartedBy startedBy(const EnginePolicy& policy) noexcept {
    return policy.startsOnlyWhileTheScheduleAllows ? StartedBy::automatic : StartedBy::person;
}

}  // namespace quellmark
