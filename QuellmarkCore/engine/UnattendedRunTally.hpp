#pragma once
// How one unattended run ended, counted in six columns, and the words the finished-run
// notification and the status line use for it.
// Thread contract: a plain value; any thread.

#include <cstdint>
#include <string>
#include <vector>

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

    friend bool operator==(const UnattendedRunTally&, const UnattendedRunTally&) = default;
};

}  // namespace quellmark
