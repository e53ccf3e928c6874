#pragma once
// How one unattended run ended, counted in six columns, and the words the finished-run
// notification and the status line use for it.
// Thread contract: a plain value; any thread.

#include <string>
#include <vector>

namespace quellmark {

struct UnattendedRunTally {
    int installed = 0;         // updates installed by the run
    int waiting = 0;           // updates that need the person
    int skipped = 0;           // updates that ended in any other non-final or skipped state
    int failed = 0;            // updates that failed
    int installsWhenQuit = 0;  // updates that install when their application quits
    int waitingOut = 0;        // updates waiting out a cooldown before they install by themselves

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
