#pragma once
// A widget test with the look started (the Quellmark look chosen at first) and the colour
// helpers such tests use: colours compared within a few steps, the colour a shown window composes
// at a point of a widget.

#include <gtest/gtest.h>

#include <QColor>
#include <QWidget>

#include <cstdlib>

#include "Quellmark/look/LookWindows.hpp"
#include "QuellmarkCore/look/LookColorTables.hpp"
#include "QuellmarkCore/look/LookStore.hpp"

namespace quellmark::testing {

/// Colours within `tolerance` steps of each other (antialiasing and blending round).
inline bool colourNear(const QColor& a, const QColor& b, int tolerance = 4) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance;
}

/// The colour at `point` of `widget` as its shown window composes it.
inline QColor composedAt(QWidget& widget, QPoint point) {
    QWidget* window = widget.window();
    return window->grab().toImage().pixelColor(widget.mapTo(window, point));
}

class LookedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store.onChange = [this] { windows.applyAll(); };
        windows.start();
        store.choose(LookChoice::quellmark);
    }

    LookStore store{nullptr};
    LookColorTables tables{store.drawn()};
    LookWindows windows{store, tables};
};

}  // namespace quellmark::testing
