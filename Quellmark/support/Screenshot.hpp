#pragma once
// Saves what a widget draws as a PNG, for reviews of windows drawn offscreen or under Xvfb.
// Main thread only.

#include <filesystem>

class QWidget;

namespace quellmark {

/// Renders `widget` (at the screen's device-pixel ratio) into `png`, creating its folder.
/// False when the image could not be written.
bool saveScreenshot(QWidget& widget, const std::filesystem::path& png);

}  // namespace quellmark
