#pragma once
// What every start of the program sets before the first window: the application's names, the
// Fusion style with its standard palette (Qt 6.4 has no colour-scheme switch, so the look is ours
// to set).
// Main thread only.

class QApplication;

namespace quellmark {

/// Names the application (for the desktop, settings, `--help` and `--version`); needs no display.
void applyNames();

/// applyNames(), then the Fusion style and palette.
void applyBaseline(QApplication& app);

}  // namespace quellmark
