#pragma once
// Counting the pixels of a drawn image, for tests of what was painted.

#include <QColor>
#include <QImage>

namespace quellmark::testing {

/// The fully opaque pixels of exactly `colour`.
inline int pixelsOfColour(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && pixel.rgb() == colour.rgb()) {
                ++count;
            }
        }
    }
    return count;
}

/// The pixels with any ink at all.
inline int inkedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace quellmark::testing
