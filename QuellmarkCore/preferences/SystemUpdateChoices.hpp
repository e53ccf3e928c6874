#pragma once
// The two settings that govern the system's own updates: whether they are checked at all and
// whether major upgrades are shown; and what a change between two such settings asks of the
// controller.
//
// Thread contract: plain values; any thread.

#include "QuellmarkCore/models/SystemUpdate.hpp"
#include "QuellmarkCore/models/SystemUpdateState.hpp"
#include "QuellmarkCore/preferences/UpdatePreferences.hpp"

namespace quellmark {

struct SystemUpdateChoices {
    /// What moving from one choice to another asks for.
    enum class Change { none, recount, checkNow, stopChecking };

    bool checks = true;
    bool showsMajors = true;

    /// Both on.
    static SystemUpdateChoices defaults() { return {}; }
    /// `checkForMacOSUpdates` and `showMajorMacOSVersions`.
    static SystemUpdateChoices of(const UpdatePreferences& preferences) {
        return {preferences.checkForMacOSUpdates, preferences.showMajorMacOSVersions};
    }
    bool mayCheck() const noexcept { return checks; }
    /// Nothing while checking is off; else every update, or all but major upgrades when those are
    /// not shown.
    bool shows(const SystemUpdate& update) const noexcept;
    /// `state` while checking is on; unknown when it is off.
    SystemUpdateState kept(const SystemUpdateState& state) const;

    /// Checking switched on or off; else a recount when checking stays on and only the showing
    /// of majors moved; else nothing.
    static Change change(const SystemUpdateChoices& from, const SystemUpdateChoices& to) noexcept;

    struct Applied;
    friend bool operator==(const SystemUpdateChoices&, const SystemUpdateChoices&) = default;
};

/// The choices last put into effect.
struct SystemUpdateChoices::Applied {
    SystemUpdateChoices choices = SystemUpdateChoices::defaults();
    /// Remembers `next` and answers the change from the choices it replaces.
    Change apply(const SystemUpdateChoices& next) noexcept;
    friend bool operator==(const Applied&, const Applied&) = default;
};

}  // namespace quellmark
