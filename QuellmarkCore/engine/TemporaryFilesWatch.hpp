#pragma once
// Tells, from the engine's states, when the temporary files (`TemporaryFiles`) should be measured
// again: when an update that was under way has ended (or its app left the states), or when an
// app left the states. An app merely new in the states is measured once its update ends.
//
// Thread contract: a plain value kept by its owner (the update controller); not shared.

#include <set>
#include <string>

#include "QuellmarkCore/engine/AppUpdateState.hpp"

namespace quellmark {

struct TemporaryFilesWatch {
    std::set<std::string> unfinished;  // ids whose update was under way at the last note
    std::set<std::string> known;       // every id in the engine's states at the last note

    /// Notes the engine's current states; true when a new measurement is due.
    bool note(const AppUpdateStates& states);

    friend bool operator==(const TemporaryFilesWatch&, const TemporaryFilesWatch&) = default;
};

}  // namespace quellmark
