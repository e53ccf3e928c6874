#pragma once
// What the trailing place of a row shows while the engine works on its application: a one-line
// progress text (a download's longest line that fits the column, the full sentence as help), a
// decision button while the engine waits for the person, or the wait for a developer's installer
// or a store run with a spinner and "Check Now", and Cancel whenever the state allows it.
// Thread contract: GUI thread only.

#include <functional>
#include <string>
#include <vector>

#include <QLabel>
#include <QWidget>

#include "QuellmarkCore/engine/AppUpdateState.hpp"

class QTimer;

namespace quellmark {

/// One line of progress in the caption style and the second ink, on one line.
void styleProgressText(QLabel& label);

/// The first of `lines` (longest first) that fits the width it is given, else the last.
class FittingProgressText final : public QLabel {
  public:
    FittingProgressText(std::vector<std::string> lines, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void choose();
    std::vector<QString> lines_;
};

/// A small spinning indicator for a wait of unknown length.
class BusySpinner final : public QWidget {
  public:
    explicit BusySpinner(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer* timer_;
    int step_ = 0;
};

class RowProgressView final : public QWidget {
  public:
    struct Inputs {
        AppUpdateState state;
        bool homebrewRunning = false;  // a Homebrew operation covers the application
        bool runningInStore = false;   // the installer wait is a store run
        std::string waitingLabel;      // the wait's presentation label
        bool waitingSpins = false;     // the wait's presentation shows indeterminate progress
    };
    struct Actions {
        std::function<void()> cancel;
        std::function<void()> checkNow;
        std::function<void()> decide;  // the review or prompt of a decision state
    };

    RowProgressView(const Inputs& inputs, Actions actions, QWidget* parent = nullptr);
};

}  // namespace quellmark
