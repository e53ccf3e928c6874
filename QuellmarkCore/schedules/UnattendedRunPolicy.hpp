#pragma once
// Whether an unattended run may start, and the words when it may not: the state of the Mac that
// refuses a run (quiet hours, a low battery, Low Power Mode, a limited connection), the refusal
// shown on an update a run did not start, the settings note on how far unattended runs reach, the
// decisions taken when the automatic-install switch turns, and the gate that lets one run hold the
// field at a time. Also what started a run, and the retry armed after a refusal.
//
// Thread contract: plain values and pure functions on any thread, except `UnattendedRunGate`,
// which has no lock of its own: its owner uses it from the main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Date.hpp"
#include "QuellmarkCore/support/Uuid.hpp"

namespace quellmark {

struct UpdatePreferences;

/// The Mac's state as far as it can refuse a run; read by the application layer.
struct MachineState {
    bool onBattery = false;
    std::optional<std::int64_t> batteryPercent{};
    bool lowPowerMode = false;
    bool constrainedNetwork = false;

    /// Refuses nothing.
    static MachineState unremarkable() { return {}; }
    friend bool operator==(const MachineState&, const MachineState&) = default;
};

namespace UnattendedRunPolicy {

/// Every caller refuses a battery below this charge.
inline constexpr std::int64_t kBatteryFloor = 20;

/// Why the Mac's state or the time refuses a run.
struct Refusal {
    enum class Kind { battery, quietHours, lowPowerMode, constrainedNetwork };
    Kind kind = Kind::quietHours;
    std::int64_t percent = 0;  // the charge, for `battery` only

    static Refusal battery(std::int64_t percent) { return {Kind::battery, percent}; }
    static Refusal quietHours() { return {Kind::quietHours, 0}; }
    static Refusal lowPowerMode() { return {Kind::lowPowerMode, 0}; }
    static Refusal constrainedNetwork() { return {Kind::constrainedNetwork, 0}; }

    /// "Skipped the automatic run on battery at 19%" and its kin, for the digest's foot.
    std::string skippedLine() const;

    friend bool operator==(const Refusal& a, const Refusal& b) {
        return a.kind == b.kind && (a.kind != Kind::battery || a.percent == b.percent);
    }
};

/// Why an update of a run was not started.
struct StartRefusal {
    /// `machineUnread`: the Mac's state cannot be read on this system yet, so no unattended update
    /// starts; it says so rather than passing quietly.
    enum class Kind { machine, switchedOff, securityPolicy, machineUnread };
    Kind kind = Kind::switchedOff;
    Refusal machineRefusal;  // for `machine` only

    static StartRefusal machine(Refusal refusal) { return {Kind::machine, refusal}; }
    static StartRefusal switchedOff() { return {Kind::switchedOff, {}}; }
    static StartRefusal securityPolicy() { return {Kind::securityPolicy, {}}; }
    static StartRefusal machineUnread() { return {Kind::machineUnread, {}}; }

    /// "Not started: quiet hours began" and its kin, shown on the update.
    std::string skippedReason() const;

    friend bool operator==(const StartRefusal& a, const StartRefusal& b) {
        return a.kind == b.kind &&
               (a.kind != Kind::machine || a.machineRefusal == b.machineRefusal);
    }
};

/// The first that applies: quiet hours, a battery strictly below the floor, Low Power Mode, a
/// limited connection. A battery of unknown charge is not refused for it.
std::optional<Refusal> refusal(const MachineState& machine, bool quiet,
                               std::int64_t batteryFloor = kBatteryFloor);
/// Switched off, else the machine's refusal with quiet hours read for `date` in `calendar`.
/// Never `securityPolicy`: the application adds that after its own rules.
std::optional<StartRefusal> startRefusal(const UpdatePreferences& preferences,
                                         const MachineState& machine, Date date,
                                         const Calendar& calendar);
/// The same where the Mac's state may be unknown: switched off and quiet hours still answer
/// first; otherwise an unknown state refuses with `machineUnread`.
std::optional<StartRefusal> startRefusal(const UpdatePreferences& preferences,
                                         const std::optional<MachineState>& machine, Date date,
                                         const Calendar& calendar);

}  // namespace UnattendedRunPolicy

namespace UnattendedRunReach {
/// The settings note on how far unattended runs reach; none when there is nothing to say.
std::optional<std::string> note(bool autoInstall, bool foregroundOnly, bool opensAtLogin);
}  // namespace UnattendedRunReach

namespace UnattendedRunSwitch {
/// The delay of the check that follows switching automatic installs on.
inline constexpr double soonDelaySeconds = 60;
enum class Turn { runNow, owedUntilTheRunningCheckEnds, coveredByTheRunningCheck, dropped };
enum class Response { checkSoon, cancelSoonCheck, nothing };

/// `runningCheckReadSwitch`: the value the running check read when it started; none when no
/// check runs.
Turn turn(bool switchOn, std::optional<bool> runningCheckReadSwitch);
bool runsOwedCheck(bool owed, bool switchOn);
Response response(std::optional<bool> previous, bool current);
}  // namespace UnattendedRunSwitch

/// One unattended run at a time; a run asked for meanwhile is owed, once.
class UnattendedRunGate {
  public:
    using RunID = Uuid;

    /// The new holder's identifier, or none while another run holds the gate.
    std::optional<RunID> begin();
    /// Another run was asked for while the gate is held.
    void owe() { owesARun_ = true; }
    /// Frees the gate when `id` holds it and answers whether a run was owed; any other id changes
    /// nothing and answers false.
    bool end(const RunID& id);
    bool owesARun() const { return owesARun_; }

  private:
    std::optional<RunID> owner_;
    bool owesARun_ = false;
};

/// What started an unattended run.
enum class UnattendedRunOrigin {
    scheduler,
    launchCatchUp,
    switchedOn,
    afterWake,
    retry,
    appQuit,
    personAsked,
};

/// The origin an owed run carries once `meeting` arrives: a new or retry-owed run takes the new
/// origin; otherwise the first stays, unless the person asked.
UnattendedRunOrigin owedOrigin(std::optional<UnattendedRunOrigin> owed,
                               UnattendedRunOrigin meeting);

/// The retry armed after a run was refused for the machine's state.
struct UnattendedRunRetry {
    static constexpr double pollSeconds = 300;

    UnattendedRunPolicy::Refusal refusal;

    /// Armed when a refusal stopped a run that had work, unless the retry itself was refused.
    static std::optional<UnattendedRunRetry> arm(
        const std::optional<UnattendedRunPolicy::Refusal>& after, UnattendedRunOrigin origin,
        bool wouldHaveRun);
    /// Due once nothing refuses now, whatever refusal armed it.
    bool isDue(const std::optional<UnattendedRunPolicy::Refusal>& now) const {
        return !now.has_value();
    }

    friend bool operator==(const UnattendedRunRetry&, const UnattendedRunRetry&) = default;
};

}  // namespace quellmark
