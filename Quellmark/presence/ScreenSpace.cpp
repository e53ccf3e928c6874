#include "Quellmark/presence/ScreenSpace.hpp"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quellmark {

ScreenSpace::ScreenSpace(const QRect& mainGeometry) noexcept
    : flipLine_(mainGeometry.y() + mainGeometry.height()) {}

ScreenRect ScreenSpace::toSystem(const QRect& qtRect) const noexcept {
    // QRect::bottom() is one short of the edge; the edge is y + height.
    return ScreenRect{static_cast<double>(qtRect.x()),
                      static_cast<double>(flipLine_ - (qtRect.y() + qtRect.height())),
                      static_cast<double>(qtRect.width()), static_cast<double>(qtRect.height())};
}

QRect ScreenSpace::toQt(const ScreenRect& rect) const noexcept {
    const int width = static_cast<int>(std::lround(rect.width));
    const int height = static_cast<int>(std::lround(rect.height));
    const int top = static_cast<int>(std::lround(flipLine_ - rect.maxY()));
    return QRect(static_cast<int>(std::lround(rect.x)), top, width, height);
}

std::vector<ScreenRect> ScreenSpace::toSystem(const std::vector<QRect>& qtRects) const {
    std::vector<ScreenRect> result;
    result.reserve(qtRects.size());
    for (const QRect& rect : qtRects) {
        result.push_back(toSystem(rect));
    }
    return result;
}

ScreenLayout currentScreenLayout() {
    ScreenLayout layout;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return layout;
    }
    layout.mainGeometry = primary->geometry();
    layout.availableAreas.push_back(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            layout.availableAreas.push_back(screen->availableGeometry());
        }
    }
    return layout;
}

}  // namespace quellmark
