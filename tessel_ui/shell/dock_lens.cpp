/*
 * Paints the bar's destinations and builds the views and colours of the lens that moves over them.
 * RenderLensTint marks itself for painting when a spring notifies it, so a moving lens needs no
 * new view; paint then reads the spring values afresh, places the lens in its own coordinates and
 * splits the child at the pill's edge. The springs are raw pointers and have to outlive the time
 * they are listened to. The free functions take the lift as a plain number and, with glass, fade
 * the resting lens out as the glass one grows.
 */
#include "tessel_ui/shell/dock_lens.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "tessel_ui/surfaces/dock_spring.h"
#include "tessel_ui/surfaces/liquid_glass.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/hct/hct.h"

#include <algorithm>

namespace tessel {

QPainterPath pillPath(const tk::Rect& r) {
  QPainterPath p;
  const double radius = std::min(r.width(), r.height()) / 2;
  p.addRoundedRect(r.qt(), radius, radius);
  return p;
}

RenderLensTint::~RenderLensTint() { unlisten(); }

void RenderLensTint::setPart(LensPart p) {
  if (p != part_) { part_ = p; markNeedsPaint(); }
}
void RenderLensTint::setSprings(DockSpring* lens, DockSpring* jelly, DockSpring* lift, DockSpring* parallax) {
  if (lens == lens_ && jelly == jelly_ && lift == lift_ && parallax == parallax_) return;
  // Read before unlisten empties the list, so that active listening carries over to the new
  // springs.
  const bool listening = !tokens_.empty();
  unlisten();
  lens_ = lens, jelly_ = jelly, lift_ = lift, parallax_ = parallax;
  if (listening || attached()) listen();
  markNeedsPaint();
}
void RenderLensTint::setSlots(const DockLayout& l) {
  if (!(l == slots_)) { slots_ = l; markNeedsPaint(); }
}
void RenderLensTint::setIndex(int i) {
  if (i != index_) { index_ = i; markNeedsPaint(); }
}
void RenderLensTint::setColor(Color c) {
  if (!(c == color_)) { color_ = c; markNeedsPaint(); }
}
void RenderLensTint::setRightToLeft(bool rtl) {
  if (rtl != rtl_) { rtl_ = rtl; markNeedsPaint(); }
}

void RenderLensTint::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  listen();
}
void RenderLensTint::detach() {
  unlisten();
  RenderProxyBox::detach();
}

void RenderLensTint::listen() {
  unlisten();
  for (DockSpring* s : {lens_, jelly_, lift_, parallax_})
    if (s) tokens_.push_back({s, s->addListener([this] { markNeedsPaint(); })});
}
void RenderLensTint::unlisten() {
  for (auto [s, token] : tokens_) s->removeListener(token);
  tokens_.clear();
}

QTransform RenderLensTint::motion(double scale) const {
  const double a = (parallax_ ? parallax_->value() : 0) * size.width * (rtl_ ? -1 : 1);
  // An identity result lets paint draw the child directly instead of pushing a transform.
  if (scale == 1 && a == 0) return {};
  const double cx = size.width / 2, cy = size.height / 2;
  QTransform t;
  // The shift keeps the centre in place under the scale: at width 100 and scale 1.16 it is -8, so
  // the child spans -8 to 108 before the parallax is added.
  t.translate(a + cx * (1 - scale), cy * (1 - scale));
  t.scale(scale, scale);
  return t;
}

// Magnification is left out, so points map through the plain copy even under the lens. The motion
// stands on the left because Qt applies the left factor first.
void RenderLensTint::applyPaintTransform(const tk::RenderObject*, QTransform& t) const { t = motion(1) * t; }

tk::Rect RenderLensTint::lensBounds() const {
  if (slots_.count() == 0 || index_ >= slots_.count()) return {};
  // The layout measures from the bar's start, so subtracting this cell's start gives local
  // coordinates: with a cell starting at 95, a lens from 0 to 100 lies at -95 to 5, and mirrored
  // in a width of 90 at 85 to 185.
  tk::Rect r = slots_.lensRect(size.height, lift_ ? lift_->value() : 0, lens_ ? lens_->value() : 0,
                               jelly_ ? jelly_->value() : 0)
                   .shift({-slots_.cellStart(index_), 0});
  if (rtl_) r = {size.width - r.right, r.top, size.width - r.left, r.bottom};
  return r;
}

void RenderLensTint::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  clipped_ = false;
  if (!child_) return;
  const QTransform plain = motion(1);
  const QTransform magnified = motion(1 + 0.16 * (lift_ ? lift_->value() : 0));
  const tk::Rect lens = lensBounds();
  // A resting lens may reach slightly into the next cell; taking 4 px off each end ignores that,
  // which matches the 8 px overlap that dockLayout gives to two or three cells.
  const tk::Rect narrowed{lens.left + 4, lens.top, lens.right - 4, lens.bottom};
  const tk::Rect own = tk::Rect::fromOffsetSize({}, size);
  const tk::Rect ownPlain = tk::Rect::fromQt(plain.mapRect(own.qt()));
  const tk::Rect ownMagnified = tk::Rect::fromQt(magnified.mapRect(own.qt()));
  auto paintWith = [this](const QTransform& t) {
    return [this, t](tk::PaintingContext& c, tk::Offset o) {
      if (t.isIdentity()) {
        c.paintChild(child_, o);
      } else {
        c.pushTransform(needsCompositing(), o, t, [this](tk::PaintingContext& c2, tk::Offset o2) { c2.paintChild(child_, o2); });
      }
    };
  };
  // Both copies are tested, since the magnified child can reach the lens when the plain one does
  // not.
  const bool touches = !narrowed.isEmpty() && (ownPlain.overlaps(narrowed) || ownMagnified.overlaps(narrowed));
  if (!touches) {
    // Clearing the handles lets go of the clip layers kept from earlier frames, which this frame
    // does not use.
    outerClip_.set(nullptr);
    innerClip_.set(nullptr);
    if (part_ != LensPart::inside) paintWith(plain)(ctx, offset);
    return;
  }
  clipped_ = true;
  const QPainterPath pill = pillPath(lens);
  if (part_ != LensPart::inside) {
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    // Odd-even filling turns the pill into a hole in this rectangle, which covers the child both
    // in place and shifted by the parallax, with 2 px to spare.
    outside.addRect(ownPlain.expandToInclude(own).inflate(2).qt());
    outside.addPath(pill);
    ctx.pushClipPath(needsCompositing(), offset, outside, paintWith(plain), tk::Clip::antiAlias, &outerClip_);
  } else {
    outerClip_.set(nullptr);
  }
  if (part_ != LensPart::outside) {
    // Every colour becomes the tint, the child's coverage kept: a filter layer when compositing,
    // else a saved canvas layer over the lens.
    const tk::ColorFilter filter = tk::ColorFilter::fromMode(color_, tk::BlendMode::srcIn);
    const bool composited = needsCompositing();
    ctx.pushClipPath(composited, offset, pill, [&](tk::PaintingContext& c, tk::Offset o) {
      if (composited) return c.pushColorFilter(o, filter, paintWith(magnified));
      tk::Paint layer;
      layer.colorFilter = filter;
      // The filter acts on restore, on the finished child as a whole, so the restore has to follow
      // the painting.
      c.canvas().saveLayer(lens.shift(o), layer);
      paintWith(magnified)(c, o);
      c.canvas().restore();
    }, tk::Clip::antiAlias, &innerClip_);
  } else {
    innerClip_.set(nullptr);
  }
}

std::unique_ptr<tk::RenderObject> LensTint::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderLensTint>();
  updateRenderObject(ctx, *r);
  return r;
}

void LensTint::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderLensTint&>(ro);
  r.setPart(part);
  r.setSprings(lens, jelly, lift, parallax);
  r.setSlots(layout);
  r.setIndex(index);
  r.setColor(color);
  r.setRightToLeft(rtl);
}

Color restingLensColor(const ColorScheme& scheme, double lift, bool glass) {
  const double a = std::clamp(lift, 0.0, 1.0);
  if (glass) {
    const Hct secondary = Hct::fromInt(scheme.secondary.toARGB32());
    const double tone = scheme.brightness == Brightness::dark ? 4 : 90;
    Color base = Color::fromARGB32(Hct::from(secondary.hue(), secondary.chroma(), tone).argb());
    // At lift 0.5 the opacity is 0.425, and at full lift the pill is fully transparent.
    return base.withOpacity(0.85 * (1 - a));
  }
  const Color raised =
      surfaceLevelColorOf(scheme.brightness == Brightness::dark ? SurfaceLevel::inset : SurfaceLevel::block, scheme);
  const double k = 0.08 * a;
  const Color on = scheme.onSurface;
  // Each channel goes at most 8 % of the way to onSurface: 1.0 toward 0.1 gives 0.928 at full
  // lift. Alpha stays 1, so this pill does not fade.
  return Color{1.0, raised.r + (on.r - raised.r) * k, raised.g + (on.g - raised.g) * k, raised.b + (on.b - raised.b) * k};
}

tk::ViewPtr restingLens(const ColorScheme& scheme, double lift, bool glass) {
  tk::BoxDecoration d;
  d.color = restingLensColor(scheme, lift, glass);
  d.borderRadius = tk::BorderRadius::circular(1000);
  return tk::mk<tk::DecoratedBox>(d);
}

tk::ViewPtr glassLens(const ColorScheme& scheme, double lift) {
  if (lift <= 0) return tk::mk<tk::SizedBox>(0, 0);
  auto glass = tk::mk<LiquidGlass>(LiquidGlassStyle::lens(scheme).scale(lift), tk::mk<tk::SizedBox>(tk::kInfinity, tk::kInfinity));
  glass->borderRadius = tk::BorderRadius::circular(1000);
  glass->shadows = lensShadows(scheme, lift);
  // Pointers pass through the lens, so it does not take taps meant for what lies beneath it.
  return tk::mk<tk::IgnorePointer>(glass);
}

tk::ViewPtr hoverHighlight(const ColorScheme& scheme, double opacity) {
  const double a = std::clamp(opacity, 0.0, 1.0) * 0.08;
  if (a <= 0) return tk::mk<tk::SizedBox>(0, 0);
  tk::BoxDecoration d;
  d.color = scheme.onSurface.withOpacity(a);
  d.borderRadius = tk::BorderRadius::circular(1000);
  return tk::mk<tk::DecoratedBox>(d);
}

std::vector<tk::BoxShadow> lensShadows(const ColorScheme& scheme, double amount) {
  const double k = scheme.brightness == Brightness::dark ? 3 : 1;
  // The clamp keeps a lift above 1 from darkening the shadow further; full strength is 0.055 in
  // light schemes and 0.165 in dark ones.
  return {tk::BoxShadow{scheme.shadow.withOpacity(k * 0.055 * std::clamp(amount, 0.0, 1.0)), {0, 8}, 5, 0}};
}

std::vector<tk::BoxShadow> dockShadows(const ColorScheme& scheme) {
  const double k = scheme.brightness == Brightness::dark ? 3 : 1;
  return {tk::BoxShadow{scheme.shadow.withOpacity(0.08 * k), {0, 8}, 24, 0},
          tk::BoxShadow{scheme.shadow.withOpacity(0.04 * k), {0, 1}, 3, 0}};
}

}  // namespace tessel
