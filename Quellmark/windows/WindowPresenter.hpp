#pragma once
// Brings a window to the front for one reason (`WindowOpening`): de-minimises it, shows and
// raises it, and makes it the active window when the core's rule says so. A main window coming
// forward is also brought back on screen by its frame keeper. Without a window there is nothing
// to bring forward: the desktop has no way for an application to activate itself windowless.
// Main thread only.

#include "QuellmarkCore/presence/WindowPresentation.hpp"

class QWidget;

namespace quellmark::window_presenter {

/// `accessory`: the application runs in the tray only (the accessory policy).
void bringForward(QWidget* window, WindowOpening opening, bool accessory = false);

}  // namespace quellmark::window_presenter
