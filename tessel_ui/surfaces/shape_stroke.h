#pragma once
// Strokes a unit-square outline (a polygon's path from shapePathOf) on a canvas that already maps
// the unit square onto a square of `size` pixels, keeping the side's width and alignment in pixels.
#include "platform/toolkit/painting/decoration.h"

#include <QPainterPath>

namespace tk {
class Canvas;
}

namespace tessel {

// Scales about the centre by 1 + alignment × width / size, so the stroke's centre line moves in
// or out by half its width (-1 inside, 0 centred, 1 outside), and strokes with width / size / k,
// which is the side's width on screen.
void strokeUnitShape(tk::Canvas& canvas, const QPainterPath& path, const tk::BorderSide& side, double size);

}  // namespace tessel
