#pragma once
// A press of Update, Update Selected or Update All: which updates go to the engine, with the
// program's own update kept apart (`UpdatePressPlan`), and the small record that holds the own
// update back until the other updates started with it, and any other update work, have finished
// (`OwnUpdateTurn`).
//
// `OwnUpdateTurn` has three states: idle, waiting before the others were seen busy, and waiting
// after they were seen busy; the own update's turn comes once they were busy and then idle.
// Thread contract: plain values; the update controller keeps its `OwnUpdateTurn` on the main
// thread.

#include <functional>
#include <vector>

#include "QuellmarkCore/models/AvailableUpdate.hpp"

namespace quellmark {

struct UpdatePressPlan {
    std::vector<AvailableUpdate> batch;  // for the engine, in the order given
    bool updatesQuellmark = false;       // the press included the program's own update

    /// The updates without the program's own, which `isQuellmark` tells.
    UpdatePressPlan(const std::vector<AvailableUpdate>& covering,
                    const std::function<bool(const AvailableUpdate&)>& isQuellmark);

    friend bool operator==(const UpdatePressPlan&, const UpdatePressPlan&) = default;
};

struct OwnUpdateTurn {
    bool isWaiting = false;  // the program's own update waits for its turn
    bool sawBusy = false;    // other update work was seen busy since the wait (re)began

    /// After a press that included the own update: it waits when others started or work is
    /// busy; true when it may go now.
    bool covered(bool othersStarted, bool busy);
    /// A parked batch started: the others must be seen busy again.
    void othersRestarted();
    /// Activity changed; true when the turn has come (seen busy, now idle).
    bool activityChanged(bool busy);
    /// Stop All: the own update no longer waits.
    void stop();

    friend bool operator==(const OwnUpdateTurn&, const OwnUpdateTurn&) = default;
};

}  // namespace quellmark
