#pragma once
// The confirmation before an application that refused to quit is force quit for its update, with
// the box that makes force quitting the standing rule for that application. Return cancels; the
// risky choice is second and destructive. Thread contract: main thread (the alert is modal).

#include <functional>

#include "Quellmark/platform/Prompter.hpp"
#include "QuellmarkCore/models/AvailableUpdate.hpp"

namespace quellmark {

struct ForceQuitActions {
    /// Brings the program to the front before the alert.
    std::function<void()> activate;
    /// The controller's preference write for the application's standing rule.
    std::function<void(bool on, const InstalledApp& app)> setAlwaysForceQuits;
    std::function<void(const AvailableUpdate& update)> forceQuitAndUpdate;
};

/// The alert as shown for an application's display name.
Alert forceQuitAlert(const std::string& appName);

/// Asks, and on confirmation saves the standing rule first (when ticked), then force quits.
void confirmForceQuit(Prompter& prompter, const AvailableUpdate& update,
                      const ForceQuitActions& actions);

}  // namespace quellmark
