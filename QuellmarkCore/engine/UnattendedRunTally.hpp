#pragma once
// How one unattended run ended, counted in six columns, and the words the finished-run
// notification and the status line use for it.
// Thread contract: a plain value; any thread.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"

namespace quellmark {

struct UnattendedRunTally {
    std::int64_t installed = 0;         // updates installed by the run
    std::int64_t waiting = 0;           // updates that need the person
    std::int64_t skipped = 0;           // updates that ended in any other non-final or skipped state
    std::int64_t failed = 0;            // updates that failed
    std::int64_t installsWhenQuit = 0;  // updates that install when their application quits
    std::int64_t waitingOut = 0;        // updates waiting out a cooldown before they install by themselves

    /// All six counts are 0.
    bool isEmpty() const noexcept;
    /// Something waits for the person or failed.
    bool asksForThePerson() const noexcept { return waiting + failed > 0; }
    /// "2 updated", "1 failed", …: the installed part always, the others when above 0; only the
    /// waiting-out part when nothing else was counted.
    std::vector<std::string> summaryParts() const;
    /// The summary parts joined with ", ", then ".".
    std::string notificationBody() const;
    /// "Updates installed", "Updates need you", "Updates failed", "Updates install when you quit
    /// apps" or "Nothing installed": the first that applies.
    std::string notificationTitle() const;

    /// The run's tally: `waiting` starts at the updates left for the person before the run, and
    /// each tried application adds one to the column of its final state (none counts as skipped).
    /// Skip reasons are told apart by their code, never by their words.
    static UnattendedRunTally count(const std::set<std::string>& tried,
                                    const AppUpdateStates& states, std::int64_t leftForPerson);
    /// The tried applications whose state falls in the failed column.
    static std::set<std::string> failedIDs(const std::set<std::string>& tried,
                                           const AppUpdateStates& states);
    /// The state is final for the run (none counts as final).
    static bool hasSettled(const AppUpdateState* state);

    /// Nothing counted: never. Asked for by the person: always. Scheduled: not in quiet hours;
    /// otherwise when something installed, a failure is new to the person, or anything is.
    bool postsFinishedNotification(bool scheduled, bool quiet, bool somethingUnannounced,
                                   bool failureUnannounced) const;

    friend bool operator==(const UnattendedRunTally&, const UnattendedRunTally&) = default;
};

}  // namespace quellmark
