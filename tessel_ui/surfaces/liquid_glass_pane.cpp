/*
 * Turns each paint of a glass surface into settings on one LiquidGlassLayer, which is then added
 * to the painting context. The layer is kept between paints, so a picture captured for it can be
 * reused when nothing it depends on has changed. Rounded corners, outlines and goos differ only in
 * the path and look they set; the remaining settings are common to all three.
 */
#include "tessel_ui/surfaces/liquid_glass_pane.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "tessel_ui/surfaces/liquid_glass_layer.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Half the shortest side is the limit: in a 100 by 20 pane a radius of 16 becomes 10. An inverted
// rectangle gives 0, not a negative radius.
tk::BorderRadius clamped(const tk::BorderRadius& r, const tk::Rect& rect) {
  const double half = std::max(0.0, std::min(rect.width(), rect.height()) / 2);
  auto c = [half](tk::Radius v) { return tk::Radius{std::min(v.x, half), std::min(v.y, half)}; };
  return tk::BorderRadius{c(r.topLeft), c(r.topRight), c(r.bottomRight), c(r.bottomLeft)};
}

}  // namespace

LiquidGlassPane::LiquidGlassPane(std::function<void()> repaint) : repaint_(std::move(repaint)) {}
// The pane's address is the key given to requestProgram, so it must be withdrawn before the pane
// is gone.
LiquidGlassPane::~LiquidGlassPane() { glass::forgetProgram(this); }

void LiquidGlassPane::paint(tk::PaintingContext& ctx, const tk::Rect& rect, const tk::BorderRadius& radius, const LiquidGlassStyle& style,
                            const Options& o) {
  paint(ctx, rect, LiquidGlassShape(LiquidGlassCorners{radius}), style, o);
}

void LiquidGlassPane::paint(tk::PaintingContext& ctx, const tk::Rect& rect, const LiquidGlassShape& shape, const LiquidGlassStyle& style,
                            const Options& o) {
  if (!layer_) layer_ = std::make_shared<LiquidGlassLayer>();
  LiquidGlassLayer& l = *layer_;
  tk::BorderRadius shadowRadius;
  const tk::Offset at = rect.topLeft();
  if (const auto* c = std::get_if<LiquidGlassCorners>(&shape)) {
    lastOutline_.reset();
    const tk::BorderRadius r = clamped(c->borderRadius, rect);
    shadowRadius = r;
    if (!o.hold && !o.shadows.empty()) paintShadows(ctx.canvas(), rect, r, o.shadows);
    l.borderRadius = r;
    // The layer prefers a path and a look when they are set, so those left by an earlier outline
    // or goo must be cleared.
    l.path.reset();
    l.look = nullptr;
  } else if (const auto* outline = std::get_if<LiquidGlassOutline>(&shape)) {
    if (!lastOutline_ || !(*lastOutline_ == outline->path)) {
      lastOutline_ = outline->path;
      profile_ = liquidGlassProfile(outline->path, tk::Offset(rect.width() / 2, rect.height() / 2));
    }
    l.borderRadius = {};
    l.path = outline->path.translated(at.qt());
    // Everything is captured by value because the layer calls this later, during the capture, when
    // the arguments of this paint may be gone.
    l.look = [size = rect.size(), profile = profile_, glow = o.glow, rim = o.rim](const LiquidGlassStyle& s) {
      return glass::lookOutline(size, profile, s, glow, rim);
    };
  } else {
    const auto& goo = std::get<LiquidGlassGoo>(shape);
    lastOutline_.reset();
    l.borderRadius = {};
    l.path = goo.outline.translated(at.qt());
    l.look = [size = rect.size(), rects = goo.rects, necks = goo.necks, radius = goo.radius, glow = o.glow,
              rim = o.rim](const LiquidGlassStyle& s) { return glass::lookGoo(size, rects, necks, radius, s, glow, rim); };
  }
  l.program = glass::requestProgram(this, repaint_);
  l.rect = rect;
  l.style = style;
  l.glow = o.glow;
  l.rim = o.rim;
  l.group = o.group;
  l.hold = o.hold;
  l.holdFrost = o.holdFrost;
  l.steadyFrost = o.steadyFrost;
  ctx.addLayer(layer_);
  // A holding pane grows into its hold: shadows under it would show through the growing glass.
  if (o.hold && !o.shadows.empty()) paintShadows(ctx.canvas(), rect, shadowRadius, o.shadows);
}

void LiquidGlassPane::clear() { layer_.reset(); }

void LiquidGlassPane::paintShadows(tk::Canvas& canvas, const tk::Rect& rect, const tk::BorderRadius& radius,
                                   const std::vector<tk::BoxShadow>& shadows) {
  double reach = 0;
  // The farthest a shadow can show: an offset of (0, 4), a spread of 2 and a blur of 10 give 4 + 2
  // + 20 = 26.
  for (const auto& s : shadows) reach = std::max(reach, s.offset.distance() + s.spreadRadius + 2 * s.blurRadius);
  QPainterPath clip;
  const tk::Rect outer = rect.inflate(reach);
  clip.addRect(outer.qt());
  clip.addPath(glass::paneShape(rect, radius));
  // With the odd-even rule the pane's shape becomes a hole in the outer rectangle, so shadows do
  // not darken the glass itself.
  clip.setFillRule(Qt::OddEvenFill);
  canvas.save();
  canvas.clipPath(clip, true);
  for (const auto& s : shadows) {
    tk::Paint p = tk::Paint::fill(s.color);
    p.maskBlurSigma = tk::Paint::radiusToSigma(s.blurRadius);
    canvas.drawPath(glass::paneShape(rect.shift(s.offset).inflate(s.spreadRadius), radius), p);
  }
  canvas.restore();
}

}  // namespace tessel
