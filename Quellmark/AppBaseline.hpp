#pragma once
// What every start of the program sets before the first window: the application's names, the
// Fusion style with its standard palette (Qt 6.4 has no colour-scheme switch, so the look is ours
// to set), and, until the main window shell exists, the empty main window.
// Main thread only.

#include <memory>

class QApplication;
class QMainWindow;

namespace quellmark {

/// Names the application (for the desktop and settings) and sets the Fusion style and palette.
void applyBaseline(QApplication& app);

/// The main window as it stands before its pages exist: titled "Quellmark", object name
/// "mainWindow", with an empty central area.
std::unique_ptr<QMainWindow> makeEmptyMainWindow();

}  // namespace quellmark
