/*
 * Paints a glyph, designed in a 24-unit square, at any fill between outline (0) and solid (1).
 * Bodies are filled first, details are then drawn on them or erased from them, and outlines and
 * lines come last so that an erased detail cannot bite into them.
 */
#include "tessel_ui/icons/glyph_painter.h"

#include "platform/toolkit/painting/canvas.h"

#include <algorithm>

namespace tessel {

namespace {

constexpr double kBodyWidth = 1.8;

// Draws `path` scaled by `factor` about the centre of its bounds.
void drawScaled(tk::Canvas& c, const QPainterPath& path, double factor, const tk::Paint& paint) {
  const QPointF centre = path.boundingRect().center();
  c.save();
  c.translate(centre.x(), centre.y());
  c.scale(factor, factor);
  c.translate(-centre.x(), -centre.y());
  c.drawPath(path, paint);
  c.restore();
}

}  // namespace

void GlyphPainter::paint(tk::Canvas& c, tk::Size size) {
  if (!glyph) return;
  const double s = std::min(size.width, size.height);
  const double f = std::clamp(fill, 0.0, 1.0);
  const tk::Color c0 = color.withOpacity(1);
  const double w = tk::lerpDouble(1.8, 2.2, f);
  const tk::Paint fillPaint = tk::Paint::fill(c0);
  const bool solid = fill > 0.5;
  // The details' size: 1 at fill 0, 0 at fill 0.5 and 1 again at fill 1, so 0.25 and 0.75 both
  // give 0.5.
  const double d = solid ? (fill - 0.5) / 0.5 : 1 - fill / 0.5;

  c.save();
  c.scale(s / 24, s / 24);
  const int layerDepth = c.saveCount();
  // Shapes are drawn opaque and the layer applies the alpha once, so overlaps do not darken. The
  // layer also confines the clear blend of the cut-outs to the glyph; without it they would erase
  // what the canvas already holds.
  if (color.a < 1 || (solid && d > 0 && glyph->hasDetail())) {
    c.saveLayer(tk::Rect{0, 0, 24, 24}, tk::Paint::fill(tk::Color{color.a, 0, 0, 0}));
  } else {
    c.save();
  }

  // Bodies fill from the outline inward.
  for (const auto& shape : glyph->shapes) {
    if (shape->role != GlyphRole::body || fill <= 0) continue;
    const QPainterPath path = shape->path();
    if (fill >= 1) {
      c.drawPath(path, fillPaint);
      continue;
    }
    const QRectF b = path.boundingRect();
    const double half = std::min(b.width(), b.height()) / 2;
    c.save();
    c.clipPath(path);
    // Only the inner half of this stroke survives the clip. With `half` 9 and fill 0.5 it reaches
    // 4.95 inward, so the stroke is 9.9 wide; near fill 1 it meets in the middle.
    c.drawPath(shape->outline(((half - 0.9) * fill + 0.9) * 2), fillPaint);
    c.restore();
  }

  // Details: drawn on the outline look, cut out of the solid one, gone at half fill.
  if (d > 0) {
    for (const auto& shape : glyph->shapes) {
      if (shape->role != GlyphRole::detail) continue;
      tk::Paint p = fillPaint;
      p.blendMode = solid ? tk::BlendMode::clear : tk::BlendMode::srcOver;
      if (shape->filled)
        drawScaled(c, shape->path(), d, p);
      else
        c.drawPath(shape->outline(d * kBodyWidth), p);
    }
  }

  for (const auto& shape : glyph->shapes) {
    if (shape->role == GlyphRole::detail) continue;
    if (shape->role == GlyphRole::line && shape->filled) {
      // A filled line shape has no stroke to widen, so it is scaled instead, up to 2.2 / 1.8 =
      // 1.22 times.
      drawScaled(c, shape->path(), w / kBodyWidth, fillPaint);
    } else if (shape->filled) {
      c.drawPath(shape->path(), fillPaint);
    } else {
      c.drawPath(shape->outline(shape->role == GlyphRole::body ? kBodyWidth : w), fillPaint);
    }
  }
  c.restoreToCount(layerDepth);
  c.restore();
}

bool GlyphPainter::shouldRepaint(const tk::CustomPainter& old) const {
  const auto* o = dynamic_cast<const GlyphPainter*>(&old);
  return !o || o->glyph != glyph || o->fill != fill || !(o->color == color);
}

}  // namespace tessel
