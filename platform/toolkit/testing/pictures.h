#pragma once
// Picture checks by regions and colour tolerances.
#include "platform/toolkit/foundation/geometry.h"
#include <QImage>

namespace tk::test {

// Colour helpers for pictures: checks by regions and tolerances, never by bytes.
Color pixelAt(const QImage& img, Offset logical);

// Whether every component differs by at most `tolerance`.
bool colorsClose(const Color& a, const Color& b, double tolerance = 0.04);

// Share of the pixels in `logical` whose colour is within `tolerance` of `c`.
double fractionMatching(const QImage& img, const Rect& logical, const Color& c, double tolerance = 0.04);

}  // namespace tk::test
