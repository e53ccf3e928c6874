#pragma once
// The frame rules work in the system's screen space (origin at the bottom left of the main
// screen, y upwards); Qt places windows in its global space (origin at the top left of the
// primary screen, y downwards). Frames cross between the two here and nowhere else: once when
// they are read from a window or a screen, once when they are set.
// Main thread only (it reads QScreen).

#include <QRect>

#include <vector>

#include "QuellmarkCore/presence/MainWindowFrame.hpp"

class QScreen;

namespace quellmark {

/// The screens as the frame rules see them: the main (primary) screen first, then the others in
/// Qt's order; geometries in Qt's global space.
struct ScreenLayout {
    QRect mainGeometry;                  // the whole main screen: it anchors the flip
    std::vector<QRect> availableAreas;   // each screen's area left by panels and docks
};

class ScreenSpace {
  public:
    /// Anchored on the whole main screen's geometry in Qt's space.
    explicit ScreenSpace(const QRect& mainGeometry) noexcept;

    ScreenRect toSystem(const QRect& qtRect) const noexcept;
    /// Rounded to whole pixels.
    QRect toQt(const ScreenRect& rect) const noexcept;
    std::vector<ScreenRect> toSystem(const std::vector<QRect>& qtRects) const;

  private:
    int flipLine_;  // the main screen's bottom edge in Qt's space: system y 0
};

/// The screens attached now: the primary first. Empty when Qt knows no screen.
ScreenLayout currentScreenLayout();

}  // namespace quellmark
