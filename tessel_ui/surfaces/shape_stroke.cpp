/*
 * Draws a side along a unit outline, resized about its centre.
 */
#include "tessel_ui/surfaces/shape_stroke.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"

namespace tessel {

void strokeUnitShape(tk::Canvas& canvas, const QPainterPath& path, const tk::BorderSide& side, double size) {
  if (size <= 0 || side.style == tk::BorderStyle::none) return;
  // At size 100, width 4 and alignment -1, k is 0.96: a 96-pixel outline whose stroke reaches 100.
  const double k = 1 + side.strokeAlign * side.width / size;
  canvas.save();
  canvas.translate(0.5, 0.5);
  canvas.scale(k, k);
  canvas.translate(-0.5, -0.5);
  canvas.drawPath(path, tk::Paint::stroke(side.color, side.width / size / k));
  canvas.restore();
}

}  // namespace tessel
