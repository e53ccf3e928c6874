#pragma once
// How the last unattended run ended: the record kept in "last-automatic-run.json" so the outcome
// survives a relaunch, the rule for what to record when a run stops before installing anything,
// and the status line the settings show ("Last automatic run: today 09:14, 2 updated").
//
// Thread contract: plain values; `AutomaticRunStore` does no locking (its owner calls it from one
// thread); the status texts are pure.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "QuellmarkCore/engine/UnattendedRunTally.hpp"
#include "QuellmarkCore/schedules/UnattendedRunPolicy.hpp"
#include "QuellmarkCore/support/Calendar.hpp"
#include "QuellmarkCore/support/Date.hpp"

namespace quellmark {

struct AutomaticRunRecord {
    struct NothingDue {
        friend bool operator==(const NothingDue&, const NothingDue&) = default;
    };
    /// `UnattendedRunTally`: the run went ahead; `Refusal`: the machine's state refused it.
    using Outcome = std::variant<UnattendedRunTally, UnattendedRunPolicy::Refusal, NothingDue>;

    Date at;
    Outcome outcome = NothingDue{};

    /// What to record before a run installs anything; none: record nothing now (the run records
    /// its own tally, or nothing is known).
    static std::optional<Outcome> outcomeBeforeRun(
        bool autoInstall, bool scanAnsweredNothing, bool hasWork, bool heldAfterFailure,
        std::int64_t leftForYou, std::int64_t waitingOut,
        const std::optional<UnattendedRunPolicy::Refusal>& refusal);

    /// The file's JSON text: "at" (seconds since 2001), "outcome", the six counts of a run, the
    /// refusal and its battery percent.
    std::string encoded() const;
    /// Throws JsonDecodeError: a missing or mistyped "at" or "outcome", an unknown outcome or
    /// refusal ("unknown outcome …", "unknown refusal …"), a battery refusal without its percent,
    /// a count of the wrong type.
    static AutomaticRunRecord decoded(std::string_view text);

    friend bool operator==(const AutomaticRunRecord&, const AutomaticRunRecord&) = default;
};

/// The one file of the record.
struct AutomaticRunStore {
    static constexpr std::string_view fileName = "last-automatic-run.json";

    std::filesystem::path file;

    /// None when the file is missing, cannot be read or cannot be decoded. A file that does not
    /// decode is moved aside with a dated name and reported; one that cannot be read is left as it
    /// is and reported.
    std::optional<AutomaticRunRecord> load() const;
    /// Writes the record atomically, making its folder. Throws FileError; a file that exists but
    /// cannot be read is not written over.
    void save(const AutomaticRunRecord& record) const;
};

namespace AutomaticRunStatus {
/// "Last automatic run: " and how it went; "Last automatic run: none yet" without a record.
std::string line(const std::optional<AutomaticRunRecord>& record, Date now,
                 const Calendar& calendar, std::string_view locale = {});
/// "today 09:14", "yesterday 23:50", or the day, month and time.
std::string when(Date date, Date now, const Calendar& calendar, std::string_view locale = {});
}  // namespace AutomaticRunStatus

}  // namespace quellmark
