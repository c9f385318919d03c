#pragma once
// Draws a glyph at a fill between outline (0) and solid (1).
#include "platform/toolkit/widgets/custom_paint.h"
#include "tessel_ui/surfaces/icons/glyph.h"

namespace tessel {

class GlyphMaskCache;

// Paints `glyph` scaled to the shortest side of the box. The colour's alpha applies once to the
// composed glyph. Shares the glyph; draws through `cache` (not owned; null: always through the
// paths) where the device transform is a translation and scale.
class GlyphPainter : public tk::CustomPainter {
 public:
  GlyphPainter(GlyphPtr glyph, double fill, tk::Color color);
  void paint(tk::Canvas& c, tk::Size size) override;
  // Another glyph object, another fill or another colour.
  bool shouldRepaint(const tk::CustomPainter& old) const override;
  GlyphPtr glyph;
  double fill;
  tk::Color color;
  GlyphMaskCache* cache;
};

}  // namespace tessel
