#pragma once
// The look at launch: the shared look store over the user defaults with its custom-look writes
// on the event loop, settled once, its windows painted and repainted on every visible change and
// on a change of the desktop's scheme, and a pending custom look written when the program quits.
//
// Thread contract: GUI thread only; make it after the QApplication and keep it until the event
// loop has ended.

#include "QuellmarkCore/look/LookColorTables.hpp"
#include "QuellmarkCore/look/LookStore.hpp"

#include <QMetaObject>
#include <QObject>
#include <QPalette>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quellmark {

class DesktopScheme;
class LookWindows;
class UserDefaults;

/// Runs booked jobs from a timer of the Qt event loop; jobs not yet run die with it.
class QtLookScheduler final : public LookScheduler {
  public:
    QtLookScheduler();
    ~QtLookScheduler() override;
    void after(std::chrono::nanoseconds delay, std::function<void()> job) override;

  private:
    std::unique_ptr<QObject> context_;
};

class LookApplication {
  public:
    struct Launch {
        /// "hasOnboarded" from an earlier launch.
        bool returningInstall = false;
        /// The managed preferences skip the welcome.
        bool welcomeSuppressed = false;
        /// The palette the desktop gave the program, read before the baseline replaced it.
        QPalette desktopPalette;
        /// The bus the desktop portal is asked on; the session bus when absent.
        std::optional<std::string> busAddress;
    };

    /// Settles the look on `store`, starts painting windows and follows the desktop's scheme.
    LookApplication(LookStore& store, const Launch& launch);
    ~LookApplication();
    LookApplication(const LookApplication&) = delete;
    LookApplication& operator=(const LookApplication&) = delete;

    /// The program's own: the shared store over `defaults`, writing through the event loop.
    static std::unique_ptr<LookApplication> install(std::shared_ptr<UserDefaults> defaults,
                                                    QPalette desktopPalette);
    /// The same, settled with what the start-up found (returning install, welcome suppressed).
    static std::unique_ptr<LookApplication> install(std::shared_ptr<UserDefaults> defaults,
                                                    const Launch& launch);

    LookStore& store() { return store_; }
    const LookColorTables& tables() const { return *tables_; }
    LookWindows& windows() { return *windows_; }

  private:
    LookStore& store_;
    std::unique_ptr<LookColorTables> tables_;
    std::unique_ptr<LookWindows> windows_;
    std::unique_ptr<DesktopScheme> scheme_;
    QMetaObject::Connection quit_;
    bool ownsShared_ = false;  // made by install(): the shared store goes with it
};

}  // namespace quellmark
