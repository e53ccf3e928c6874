#include "QuellmarkCore/engine/TemporaryFilesWatch.hpp"

#include <utility>

namespace quellmark {

bool TemporaryFilesWatch::note(const AppUpdateStates& states) {
    std::set<std::string> unfinishedNow;
    std::set<std::string> knownNow;
    for (const auto& [id, state] : states) {
        knownNow.insert(id);
        if (!state.isTerminal()) {
            unfinishedNow.insert(id);
        }
    }
    bool due = false;
    for (const auto& id : unfinished) {
        due = due || !unfinishedNow.contains(id);
    }
    for (const auto& id : known) {
        due = due || !knownNow.contains(id);
    }
    unfinished = std::move(unfinishedNow);
    known = std::move(knownNow);
    return due;
}

}  // namespace quellmark
