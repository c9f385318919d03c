/*
 * Turns a caption glyph and a size into a few rectangles and segments, then strokes them one unit
 * wide. The geometry is a plain function that needs no canvas; the painter asks it for the strokes
 * at each paint and adds the caps, corner rounding and clipping itself. The view's build only
 * settles the colour and wraps the painter in a box.
 */
#include "tessel_ui/surfaces/icons/caption_icon.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/theme.h"

#include <cmath>

namespace tessel {

CaptionStrokes captionStrokes(CaptionGlyph glyph, tk::Size size) {
  // Strokes 1 wide on whole pixels: the box shrunk by half a pixel.
  const tk::Rect r = tk::Rect::fromOffsetSize({}, size).deflate(0.5);
  CaptionStrokes s;
  switch (glyph) {
    case CaptionGlyph::minimize: {
      // For a height of 10 this is 5.5, so the stroke covers exactly the row from 5 to 6.
      const double y = std::floor(size.height / 2) + 0.5;
      s.lines.push_back({{0, y}, {size.width, y}});
      break;
    }
    case CaptionGlyph::maximize: s.boxes.push_back(r); break;
    case CaptionGlyph::restore: {
      // In a 10 x 10 box the front window spans 0.5..7.5 by 2.5..9.5 and the back one 2.5..9.5 by
      // 0.5..7.5. The front must be pushed first, since the painter takes boxes[0] for it.
      const tk::Rect front{r.left, r.top + 2, r.right - 2, r.bottom};
      s.boxes.push_back(front);
      s.boxes.push_back(front.shift({2, -2}));
      break;
    }
    case CaptionGlyph::close:
      s.lines.push_back({{r.left, r.top}, {r.right, r.bottom}});
      s.lines.push_back({{r.right, r.top}, {r.left, r.bottom}});
      break;
  }
  return s;
}

namespace {

class CaptionGlyphPainter : public tk::CustomPainter {
 public:
  CaptionGlyphPainter(CaptionGlyph glyph, tk::Color color) : glyph(glyph), color(color) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    tk::Paint p = tk::Paint::stroke(color, 1);
    p.join = Qt::RoundJoin;
    // The minimise line already spans the full width, so round caps would overshoot the box. The
    // diagonals of close end half a unit inside it, which leaves room for round ones.
    p.cap = glyph == CaptionGlyph::close ? Qt::RoundCap : Qt::FlatCap;
    const CaptionStrokes s = captionStrokes(glyph, size);
    auto outline = [&](const tk::Rect& box) {
      c.drawRSuperellipse(tk::RSuperellipse{box, tk::BorderRadius::circular(1)}, p);
    };
    if (glyph == CaptionGlyph::restore) {
      outline(s.boxes[0]);
      c.save();
      // The back window shows only where the front one does not cover it.
      QPainterPath outside;
      outside.addRect(tk::Rect::fromOffsetSize({-1, -1}, {size.width + 2, size.height + 2}).qt());
      QPainterPath front;
      // Grown by half the stroke width, this is the outer edge of the front outline, so the back
      // outline stops where the front stroke begins.
      front.addRect(s.boxes[0].inflate(0.5).qt());
      c.clipPath(outside.subtracted(front), false);
      outline(s.boxes[1]);
      c.restore();
    } else {
      for (const tk::Rect& b : s.boxes) outline(b);
    }
    for (const auto& [a, b] : s.lines) c.drawLine(a, b, p);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    // A previous painter of another type gives null here and counts as a change.
    const auto* o = dynamic_cast<const CaptionGlyphPainter*>(&old);
    return !o || o->glyph != glyph || !(o->color == color);
  }
  CaptionGlyph glyph;
  tk::Color color;
};

}  // namespace

tk::ViewPtr CaptionIcon::build(tk::BuildContext& ctx) const {
  const IconThemeData ambient = IconThemeScope::of(ctx);
  const tk::Color color = ambient.color ? *ambient.color : Theme::of(ctx)->colorScheme()->onSurface;
  return tk::mk<tk::CustomPaint>(std::make_shared<CaptionGlyphPainter>(glyph, color), nullptr, tk::Size{10, 10});
}

}  // namespace tessel
