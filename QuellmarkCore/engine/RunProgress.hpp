#pragma once
// A whole run as the person sees it: the applications started together summed up into counts, a
// fraction for the progress bar, the download time left and one line of text.
//
// Thread contract: a plain value and pure functions; the controller calls them on the main
// thread, but any thread will do. Texts read the current language.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QuellmarkCore/engine/AppUpdateState.hpp"
#include "QuellmarkCore/engine/UpdateRunDiagnostic.hpp"
#include "QuellmarkCore/runs/RunPause.hpp"

namespace quellmark {

struct RunProgress {
    using Diagnostics = std::map<std::string, UpdateRunDiagnostic>;

    int total = 0;     // members of the run that have a state
    int finished = 0;  // installed
    int failed = 0;    // failed without an installer to open
    int waiting = 0;   // waiting on the person
    double fraction = 0;
    std::optional<std::int64_t> secondsRemaining;

    friend bool operator==(const RunProgress&, const RunProgress&) = default;

    /// The run's members that have a state: the running ones first, then the others, each group
    /// by id.
    static std::vector<std::pair<std::string, AppUpdateState>> members(
        const AppUpdateStates& states, const std::set<std::string>& ids,
        const Diagnostics& diagnostics);

    /// Nothing when no member has a state or none is running (a run that only waits on the
    /// person, or has ended, shows no progress).
    static std::optional<RunProgress> build(const AppUpdateStates& states,
                                            const std::set<std::string>& ids,
                                            const Diagnostics& diagnostics);

    /// "3 of 5 done · 1 waiting on you · 1 failed · about 2 minutes of downloading left".
    std::string line() const;
    /// The line behind the pause's lead, when the phase has one.
    std::string line(RunPause::Phase phase) const;
};

}  // namespace quellmark
