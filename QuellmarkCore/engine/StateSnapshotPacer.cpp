#include "QuellmarkCore/engine/StateSnapshotPacer.hpp"

namespace quellmark {

StateSnapshotPacer::Decision StateSnapshotPacer::decide(const AppUpdateStates& applied,
                                                        const AppUpdateStates& incoming,
                                                        bool alsoMoved, TimePoint now) {
    if (!alsoMoved && lastTakenAt && *lastTakenAt <= now &&
        onlyTransfersMoved(applied, incoming)) {
        const TimePoint next = *lastTakenAt + interval;
        if (now < next) {
            return Decision::holdUntil(next);
        }
    }
    lastTakenAt = now;
    return Decision::applyNow();
}

bool StateSnapshotPacer::onlyTransfersMoved(const AppUpdateStates& from,
                                            const AppUpdateStates& to) {
    if (from.size() != to.size() || from == to) {
        return false;
    }
    for (const auto& [id, state] : to) {
        const auto before = from.find(id);
        if (before == from.end()) {
            return false;
        }
        if (!(before->second == state) && (before->second.kind != AppUpdateState::Kind::downloading ||
                                           state.kind != AppUpdateState::Kind::downloading)) {
            return false;
        }
    }
    return true;
}

}  // namespace quellmark
