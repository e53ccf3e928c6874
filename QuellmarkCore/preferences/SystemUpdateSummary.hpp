#pragma once
// What the person is shown of the system's own updates under their choices: the updates shown,
// split into those waiting and the major upgrades, and a one-line headline for the waiting ones.
//
// Thread contract: a plain value; any thread.

#include <optional>
#include <string>
#include <vector>

#include "QuellmarkCore/models/SystemUpdate.hpp"
#include "QuellmarkCore/models/SystemUpdateState.hpp"
#include "QuellmarkCore/preferences/SystemUpdateChoices.hpp"

namespace quellmark {

struct SystemUpdateSummary {
    std::vector<SystemUpdate> waiting;  // shown, not major upgrades
    std::vector<SystemUpdate> majors;   // shown major upgrades
    std::vector<SystemUpdate> shown;    // what the choices let through, in the state's order

    SystemUpdateSummary() = default;
    SystemUpdateSummary(const SystemUpdateState& state, const SystemUpdateChoices& choices);

    /// "<title> available" for one waiting update, "<n> Apple updates available" for more;
    /// none without a waiting update (major upgrades never make one).
    std::optional<std::string> headline() const;

    friend bool operator==(const SystemUpdateSummary&, const SystemUpdateSummary&) = default;
};

}  // namespace quellmark
