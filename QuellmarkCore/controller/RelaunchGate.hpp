#pragma once
// What the program's own updater and the controller share: whether the controller is busy, a
// relaunch that waits for it to fall idle, and the own update's silent install. The own updater
// fills the actions; the controller sets `active` and runs what waits and the silent install.
//
// Thread contract: the main thread only.

#include <functional>

namespace quellmark {

struct RelaunchGate {
    /// Something keeps the controller busy (set by the controller's activity note).
    bool active = false;
    /// A relaunch of the program that waits until nothing is active; taken out when run.
    std::function<void()> pending;
    /// Installs the own update without asking; absent when there is none to install.
    std::function<void()> silentInstall;
    /// Set just before `silentInstall` is run.
    bool silentInstallStarted = false;
};

}  // namespace quellmark
