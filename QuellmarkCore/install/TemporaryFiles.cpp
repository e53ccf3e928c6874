#include "QuellmarkCore/install/TemporaryFiles.hpp"

#include <cstdlib>
#include <limits>

namespace quellmark {

namespace {

bool isFinished(AppUpdateState::Kind kind) {
    using Kind = AppUpdateState::Kind;
    switch (kind) {
        case Kind::installed:
        case Kind::installedUnchanged:
        case Kind::skipped:
        case Kind::failed:
        case Kind::cancelled:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::int64_t TemporaryFiles::Order::next() {
    if (latest == std::numeric_limits<std::int64_t>::max()) {
        std::abort();  // numbers would repeat, and an old measurement could win
    }
    return ++latest;
}

bool TemporaryFiles::Watch::note(const AppUpdateStates& states) {
    std::set<std::string> unfinishedNow;
    std::set<std::string> knownNow;
    for (const auto& [id, state] : states) {
        knownNow.insert(id);
        if (!isFinished(state.kind)) {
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
