#pragma once
// The program's picture tour (`--screenshots FOLDER`), for reviews on machines without a desktop:
// once the session's first check has ended it saves the main window on All Apps, the window on
// Updates (the digest) and the menu-bar panel as "before-…png", runs Update All, waits until
// that run has ended, checks again and saves the same three as "after-…png", then quits the
// event loop (0 when every picture was saved).
//
// Thread contract: GUI thread only.

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <string>

namespace quellmark {

class QuellmarkApp;

class ScreenshotTour final : public QObject {
  public:
    ScreenshotTour(QuellmarkApp& app, std::filesystem::path folder, QObject* parent = nullptr);
    /// Starts watching; the tour ends on its own.
    void start();

  private:
    enum class Phase { checking, updating, rechecking, done };
    void step();
    void shoot(const std::string& prefix);
    void finish();

    QuellmarkApp& app_;
    std::filesystem::path folder_;
    QTimer timer_;
    Phase phase_ = Phase::checking;
    bool runSeen_ = false;
    bool recheckEnded_ = false;
    int idleTurns_ = 0;
    int turns_ = 0;
    bool allSaved_ = true;
};

}  // namespace quellmark
