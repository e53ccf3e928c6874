#include "QuellmarkCore/viewmodels/UpdatePress.hpp"

namespace quellmark {

UpdatePressPlan::UpdatePressPlan(const std::vector<AvailableUpdate>& covering,
                                 const std::function<bool(const AvailableUpdate&)>& isQuellmark) {
    for (const auto& update : covering) {
        if (!isQuellmark(update)) {
            batch.push_back(update);
        }
    }
    updatesQuellmark = batch.size() < covering.size();
}

bool OwnUpdateTurn::covered(bool othersStarted, bool busy) {
    isWaiting = othersStarted || busy;
    sawBusy = busy;
    return !othersStarted && !busy;
}

void OwnUpdateTurn::othersRestarted() {
    if (isWaiting) {
        sawBusy = false;
    }
}

bool OwnUpdateTurn::activityChanged(bool busy) {
    if (!isWaiting) {
        return false;
    }
    if (busy) {
        sawBusy = true;
        return false;
    }
    if (sawBusy) {
        isWaiting = false;
        sawBusy = false;
        return true;
    }
    return false;
}

void OwnUpdateTurn::stop() {
    isWaiting = false;
    sawBusy = false;
}

}  // namespace quellmark
