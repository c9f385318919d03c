/*
 * Paints an anchored popup by turning its route's animation value into seconds on a few springs
 * and drawing that moment directly, with no layout change. Listeners on the animation, platter
 * flag and picture only mark a repaint; paint then picks the opening, the flow back into the
 * anchor, or a plain shrink and fade. popupOpeningOf is pure geometry, used for the opening and
 * again to rebuild the moment at which a close began. That moment is captured by handleStatus when
 * the animation turns to reverse, and the closing paints depend on it. Opening and return share
 * one glass pane, created on first use.
 */
#include "tessel_ui/overlays/popup_morph.h"

#include "tessel_ui/surfaces/liquid_glass_fade.h"
#include "tessel_ui/surfaces/liquid_glass_pane.h"

#include "platform/toolkit/painting/blur.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "tessel_ui/surfaces/goo.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// Spring time covered by an animation value from 0 to 1 while opening, so a value of 0.5 draws the
// drop 0.225 s into its springs.
constexpr double kOpenSeconds = 0.45;
// The same for the return, where a close spans these seconds even if it began from a half-open
// popup.
constexpr double kDismissSeconds = 0.5;
constexpr double kGooWidth = 28;

const tk::SpringSimulation& openSpring() {
  static const tk::SpringSimulation s({1, 400, 30.16}, 0, 1, 0);
  return s;
}
const tk::SpringSimulation& cornerSpring() {
  static const tk::SpringSimulation s({1, 324, 27}, 1, 0, 0);
  return s;
}
const tk::SpringSimulation& dropletSpring() {
  static const tk::SpringSimulation s({1, 165, 20.55237212586421}, 0, 1, 0);
  return s;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }
tk::Offset lerp(tk::Offset a, tk::Offset b, double t) { return {lerp(a.dx, b.dx, t), lerp(a.dy, b.dy, t)}; }
// How far a rectangle exceeds a circle of its shorter side: 100 x 44 gives (56, 0), a square gives
// (0, 0). Added to a drop, it makes a wide anchor's drop start or end wide instead of round.
tk::Size beyondRound(const tk::Rect& r) {
  return {std::max(0.0, r.width() - r.height()), std::max(0.0, r.height() - r.width())};
}
tk::Rect around(tk::Offset c, double w, double h) { return tk::Rect::fromLTWH(c.dx - w / 2, c.dy - h / 2, w, h); }
// Zero stays zero, so a popup centred level with its anchor gets no kick in either direction.
double sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }
QPainterPath roundedPath(const tk::Rect& r, double radius) {
  return tk::superellipsePath(tk::RSuperellipse{r, tk::BorderRadius::circular(std::max(radius, 0.0))});
}
// Maps `content` onto `rect`'s centre at `scale`.
QTransform contentTransform(const tk::Rect& rect, double scale, const tk::Rect& content) {
  // Scaling alone would move the content's centre to cc * scale; the translation makes up the
  // difference to the centre of `rect`.
  const tk::Offset rc = rect.center(), cc = content.center();
  return QTransform(scale, 0, 0, scale, rc.dx - cc.dx * scale, rc.dy - cc.dy * scale);
}
tk::Rect shifted(const tk::Rect& r, tk::Offset o) { return r.shift(o); }

}  // namespace

// The guard keeps std::pow away from negative bases, which give NaN with a fractional k.
double popupPulse(double m, double k) { return m > 0 ? std::pow(m, k) * std::exp(k * (1 - m)) : 0; }

PopupOpening popupOpeningOf(const tk::Rect& box, const tk::Rect& d, double t, bool withPicture) {
  PopupOpening o;
  // Overshoots 1, so sizes and centre briefly pass their targets; values that must stay within 0
  // to 1 are clamped separately.
  const double a = openSpring().x(t);
  const double w = box.width(), h = box.height();
  const double s = std::min(d.width(), d.height());
  // Scale of the drop relative to the box. For a 44 x 44 anchor and a 250 wide box it starts at
  // 0.41 * 44 / 250 = 0.072, a drop about 18 wide, and ends at 1. A box without width uses 1 to
  // avoid dividing by zero.
  const double c = lerp(w > 0 ? 0.41 * s / w : 1, 1, a);
  // The unscaled height starts as the width, so the drop begins as a square and only takes the
  // box's proportions as the spring advances.
  const double e = lerp(w, h, a);
  const double dy = box.center().dy - d.center().dy;
  // Pushes the drop further away from the anchor, peaking 98 ms in. With the box centre 100 below
  // the anchor's, the peak is 23 + 12.4 = 35.4 downwards.
  const double g = withPicture ? sign(dy) * (std::min(std::abs(dy) / 30, 1.0) * 23 + std::abs(dy) * 0.124) * popupPulse(t / 0.098, 3.3) : 0;
  const tk::Size extra = beyondRound(d);
  const double shrink = std::clamp(1 - a, 0.0, 1.0);
  const tk::Offset centre = lerp(d.center(), box.center(), a) + tk::Offset(0, g);
  o.rect = around(centre, std::max(0.0, w * c + extra.width * shrink), std::max(0.0, e * c + extra.height * shrink));
  // The corners wait 70 ms before they start to settle.
  const double k = cornerSpring().x(std::max(0.0, t - 0.07));
  // Half the height caps the radius, so a 250 x 300 box starts with min(125, 144) * c, exactly a
  // circle, and settles at 24 once k reaches 0 and c reaches 1.
  o.radius = std::max(0.0, std::min(e / 2, w * 0.48 * k + 24) * c);
  o.progress = a;
  if (withPicture) {
    const double grow = lerp(1, 0.25, a);
    // Half the picture's final longer side plus a margin of 36, so a 44 x 44 anchor's picture
    // keeps its centre 41.5 inside the box's edges.
    const double inset = std::max(d.width(), d.height()) * 0.25 / 2 + 28 + 8;
    const tk::Rect inner = tk::Rect(box.left + inset, box.top + inset, box.right - inset, box.bottom - inset);
    tk::Offset target = d.center() + (box.center() - d.center()) * 0.25;
    // A box too small for the inset leaves an inverted inner rectangle, and std::clamp is
    // undefined when the lower bound exceeds the upper, so the box's centre is used instead.
    if (inner.width() < 0 || inner.height() < 0) target = box.center();
    else target = {std::clamp(target.dx, inner.left, inner.right), std::clamp(target.dy, inner.top, inner.bottom)};
    o.source = around(lerp(d.center(), target, a), d.width() * grow, d.height() * grow);
  }
  return o;
}

void RenderPopupMorph::set(Config c) {
  // Only these three are listened to; a change to anything else keeps the existing listeners.
  const bool relisten = c.animation != c_.animation || c.platter != c_.platter || c.sourceImage != c_.sourceImage;
  const bool repaint = relisten || !(c.anchor == c_.anchor) || !(c.sourceColor == c_.sourceColor) ||
                       !(c.surfaceColor == c_.surfaceColor) || c.shadows != c_.shadows || c.glass != c_.glass ||
                       c.glassRim != c_.glassRim || c.standardQuality != c_.standardQuality;
  // Must run before c_ is replaced, because unlisten removes the tokens through the old config's
  // pointers. While detached nothing is registered, and attach will listen to whatever config is
  // then current.
  if (relisten && attached()) unlisten();
  c_ = std::move(c);
  if (relisten && attached()) listen();
  if (repaint) markNeedsPaint();
}

void RenderPopupMorph::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  listen();
}

void RenderPopupMorph::detach() {
  unlisten();
  RenderProxyBox::detach();
}

void RenderPopupMorph::listen() {
  auto repaint = [this] { markNeedsPaint(); };
  if (c_.animation) {
    valueToken_ = c_.animation->addListener(repaint);
    statusToken_ = c_.animation->addStatusListener([this](tk::AnimationStatus s) { handleStatus(int(s)); });
  }
  // The config holds the flag as const, since this object only reads it, but registering a
  // listener needs a non-const notifier.
  if (c_.platter) platterToken_ = const_cast<tk::ValueNotifier<bool>*>(c_.platter)->addListener(repaint);
  if (c_.sourceImage) pictureToken_ = c_.sourceImage->addListener(repaint);
}

void RenderPopupMorph::unlisten() {
  if (c_.animation) {
    if (valueToken_) c_.animation->removeListener(valueToken_);
    if (statusToken_) c_.animation->removeStatusListener(statusToken_);
  }
  if (c_.platter && platterToken_) const_cast<tk::ValueNotifier<bool>*>(c_.platter)->removeListener(platterToken_);
  if (c_.sourceImage && pictureToken_) c_.sourceImage->removeListener(pictureToken_);
  // Zero means not registered, so a second unlisten does nothing and no token is used against a
  // later config's objects.
  valueToken_ = statusToken_ = platterToken_ = pictureToken_ = 0;
}

// The opening moment for the current animation value, or none when the popup is fully open. A
// missing animation counts as open and a missing platter flag as true.
std::optional<RenderPopupMorph::Frame> RenderPopupMorph::frame() const {
  const double v = c_.animation ? c_.animation->value() : 1;
  if (v >= 1) return std::nullopt;
  return Frame{c_.platter ? c_.platter->value() : true, v * kOpenSeconds};
}

// Borrows the image from the config's picture holder, so the pointer is for use within one paint.
// An absent holder, an empty value and a null image all give nullptr.
const QImage* RenderPopupMorph::picture() const {
  if (!c_.sourceImage || !c_.sourceImage->value() || c_.sourceImage->value()->isNull()) return nullptr;
  return &*c_.sourceImage->value();
}

void RenderPopupMorph::handleStatus(int status) {
  // Only the turn to reverse matters: the value, the frame and the card have to be taken now,
  // before the falling value changes what frame() returns.
  if (tk::AnimationStatus(status) != tk::AnimationStatus::reverse) return;
  closeFrom_ = c_.animation ? c_.animation->value() : 1;
  // None if the popup was fully open, which paintReturn takes as starting from the whole card with
  // progress 1.
  closeFrame_ = frame();
  closeCard_.reset();
  // With several cards on screen, the return shrinks the top one's rectangle; without an answer,
  // paintReturn falls back to the whole box.
  if (hasSize() && c_.surface && c_.surface->topCard) closeCard_ = c_.surface->topCard(*this);
}

tk::Rect RenderPopupMorph::localAnchor() const {
  tk::Offset at = parent() ? childOffset(this) : tk::Offset();
  return c_.anchor.shift(tk::Offset(-at.dx, -at.dy));
}

// The rectangle the drop leaves from and returns to. A bare source gets room around it: a 20 x 20
// anchor becomes 44 x 32.
tk::Rect RenderPopupMorph::dropAnchor() const {
  const tk::Rect a = localAnchor();
  return c_.bareSource ? tk::Rect(a.left - 12, a.top - 6, a.right + 12, a.bottom + 6) : a;
}

// Undoes dropAnchor's padding in proportion, so the picture keeps the anchor's share of its drop.
// In the 44 x 32 case, a drop 22 wide draws the picture 22 * 20 / 44 = 10 wide. An empty drop
// anchor uses `r` unchanged.
tk::Rect RenderPopupMorph::glyphIn(const tk::Rect& r) const {
  const tk::Rect a = localAnchor(), d = dropAnchor();
  const double w = d.width() > 0 ? r.width() * a.width() / d.width() : r.width();
  const double h = d.height() > 0 ? r.height() * a.height() / d.height() : r.height();
  return around(r.center(), w, h);
}

void RenderPopupMorph::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  if (!child_) return;
  const bool reversing = c_.animation && c_.animation->status() == tk::AnimationStatus::reverse;
  if (!reversing) return paintFrame(ctx, offset, frame());
  const double v = c_.animation->value();
  // Progress of the close, relative to where it began: from 0.6, a value of 0.3 gives 0.5. A close
  // that began at 0 counts as finished, which avoids a division by zero.
  const double q = closeFrom_ > 0 ? std::clamp(1 - v / closeFrom_, 0.0, 1.0) : 1.0;
  // Tests the holder, not the image, so a popup whose picture has not arrived draws nothing here
  // instead of switching to the fade.
  if (c_.sourceImage) return paintReturn(ctx, offset, closeFrame_, q * kDismissSeconds);
  // Without the anchor's picture the popup shrinks to 80 % around the anchor's centre and fades.
  const double t = tk::curves::easeOut->transform(q);
  const double s = lerp(1, 0.8, t);
  const tk::Offset c = localAnchor().center();
  // Clamped into the popup, so an anchor outside it pulls towards the nearest edge point.
  const tk::Offset pivot{std::clamp(c.dx, 0.0, size.width), std::clamp(c.dy, 0.0, size.height)};
  // Translating by pivot * (1 - s) keeps the pivot still: at s = 0.8, x = 30 maps to 24 + 6 = 30.
  const QTransform m(s, 0, 0, s, pivot.dx * (1 - s), pivot.dy * (1 - s));
  ctx.pushTransform(true, offset, m, [this, t](tk::PaintingContext& c1, tk::Offset o1) {
    // A glass fade, so a glass popup keeps refracting what lies behind it as it goes.
    const int alpha = LiquidGlassFade::alphaOf(1 - t);
    if (alpha <= 0) return;
    // Draws the frame frozen when the close began, so an interrupted opening fades as it stood
    // instead of running backwards.
    LiquidGlassFade::push(c1, o1, alpha, [this](tk::PaintingContext& c2, tk::Offset o2) { paintFrame(c2, o2, closeFrame_); });
  });
}

void RenderPopupMorph::paintFrame(tk::PaintingContext& ctx, tk::Offset offset, std::optional<Frame> f) {
  if (!f || size.width <= 0 || size.height <= 0) {
    clearPane();  // open: the content alone, no glass kept
    return ctx.paintChild(child_, offset);
  }
  const tk::Rect box = tk::Rect::fromLTWH(0, 0, size.width, size.height);
  const QImage* pic = picture();
  // The anchor's picture is taken after the first frame: until then nothing is drawn.
  if (c_.sourceImage && !pic) return;
  const PopupOpening o = popupOpeningOf(box, dropAnchor(), f->seconds, bool(c_.sourceImage));
  const tk::Rect& rect = o.rect;
  const QTransform m = contentTransform(rect, rect.width() / box.width(), box);
  // Without the platter, the content only scales along with the drop's rectangle: no glass,
  // shadow, fill or fade.
  if (!f->platter) {
    clearPane();
    ctx.pushTransform(true, offset, m, [this](tk::PaintingContext& c, tk::Offset at) { c.paintChild(child_, at); });
    return;
  }
  const double c = std::clamp(o.progress, 0.0, 1.0);
  const QPainterPath outer = roundedPath(rect, o.radius);
  QPainterPath path = outer;
  // A negative depth means the two drops are outlined as a pair. Without a picture the depth is 8,
  // so the pair branch below is reached only with a source.
  const double depth = o.source ? gooPairDepth(rect, *o.source, o.radius, kGooWidth) : 8;
  const bool merged = depth >= 0;
  if (!merged) path = gooPairOutline(rect, *o.source, c_.glass && c_.standardQuality, o.radius, kGooWidth);
  const QPainterPath placed = path.translated(offset.qt());
  std::optional<LiquidGlassRim> rim;
  // The rim grows with both progress and depth: c = 0.5 at depth 4 gives a quarter of its
  // strength. A joined pair has none.
  if (merged && c_.glass && c_.glassRim) rim = c_.glassRim->scale(c * std::min(depth / 8, 1.0));
  if (c_.glass) {
    // The drop is glass turning from the resting style into the menu's, at the menu's blur; a bare
    // anchor's drop comes in over the first 100 ms.
    const LiquidGlassStyle style = LiquidGlassStyle::lerp(c_.glass->first, c_.glass->second, c).copyWith(c_.glass->second.blur());
    const tk::Rect reach = box.expandToInclude(dropAnchor());
    // Built from the box and the anchor, not the moving drop, so the held area stays the same for
    // every frame of the opening.
    const tk::Rect hold = reach.inflate(0.1 * std::max(size.width, size.height)).shift(offset);
    const double opacity = c_.bareSource ? std::min(f->seconds / 0.1, 1.0) : 1.0;
    paintDropGlass(ctx, placed, merged ? std::optional(shifted(rect, offset)) : std::nullopt, shifted(rect, offset),
                   o.source ? shifted(*o.source, offset) : shifted(rect, offset), kGooWidth, o.radius, style, hold, std::nullopt, rim,
                   opacity);
  } else {
    pane_.reset();
  }
  paintShadows(ctx.canvas(), placed, shifted(rect, offset), o.radius, c);
  tk::Canvas& canvas = ctx.canvas();
  tk::Paint fill;
  // Over glass, the source colour is a tint that fades out to reveal the pane; without glass, the
  // fill itself turns into the surface colour.
  fill.color = c_.glass ? c_.sourceColor.withAlphaScaled(1 - c) : Color::lerp(c_.sourceColor, c_.surfaceColor, c);
  if (fill.color.a > 0) canvas.drawPath(placed, fill);
  if (rim) rim->paintLine(canvas, shifted(rect, offset), o.radius);
  if (pic && o.source) {
    // The picture is gone after the first quarter of progress: at c = 0.125 it has opacity 0.5 and
    // blur 2.
    const double fade = std::min(c / 0.25, 1.0);
    paintSource(ctx.canvas(), *pic, shifted(glyphIn(*o.source), offset), 1 - fade, fade * 4);
  }
  if (c <= 0) return;
  // Combines a blur that falls from 4 to 0 as the popup opens with a brief pulse of up to 1.9 that
  // peaks at 69 ms.
  const double sigma = std::hypot((1 - c) * 4, 1.9 * popupPulse(f->seconds / 0.069, 2.1));
  // Clips to the popup's own drop, not the joined outline, so content never shows in the bridge or
  // the picture's drop. `outer` is unplaced because the clip takes the offset itself.
  ctx.pushClipPath(true, offset, outer, [this, m, c, sigma](tk::PaintingContext& cc, tk::Offset at) {
    paintContent(cc, at, m, c, sigma);
  });
}

void RenderPopupMorph::paintReturn(tk::PaintingContext& ctx, tk::Offset offset, std::optional<Frame> f, double x) {
  const QImage* pic = picture();
  if (!pic) return;
  const tk::Rect d = dropAnchor();
  const tk::Rect box = tk::Rect::fromLTWH(0, 0, size.width, size.height);
  const tk::Rect a = closeCard_.value_or(box);
  if (a.width() <= 0 || a.height() <= 0) return clearPane();
  std::optional<PopupOpening> o;
  // Rebuilds the drop as it stood when the close began, so the return starts from the same shapes.
  if (f) o = popupOpeningOf(a, d, f->seconds, true);
  const tk::Rect b = o ? o->rect : a;
  const double radius0 = o ? o->radius : 24;
  // From a fully open popup, the picture's drop starts at quarter size, a quarter of the way from
  // the anchor to the card's centre.
  const tk::Rect s0 = o && o->source ? *o->source : around(d.center() + (b.center() - d.center()) * 0.25, d.width() / 4, d.height() / 4);
  const double landing = tk::curves::easeIn->transform(std::clamp((x - 0.4) / 0.1, 0.0, 1.0));
  // `landing` runs from 0 at 0.4 s to 1 at 0.5 s and removes what is left of the spring's error,
  // so the drop ends at exactly 1, on the anchor.
  const double drop = (dropletSpring().x(x) - 1) * (1 - landing) + 1;
  const double dy = b.center().dy - d.center().dy;
  const double e = sign(dy);
  // Two opposed kicks: the popup's drop first swings away from the anchor, peaking at 72 ms, then
  // the picture's drop swings the other way, peaking at 176 ms. For a distance of 100 they reach
  // 21 and 19, and landing cancels both.
  const double kick1 = std::min(std::abs(dy) * 0.21, 22.0) * popupPulse(x / 0.072, 2.4);
  const double kick2 = std::min(std::abs(dy) * 0.25, 19.0) * popupPulse(x / 0.176, 4.9);
  const double longer = std::max(b.width(), b.height());
  // A 250 x 300 card returning to a 44 x 44 anchor ends at scale 0.41 * 44 / 300 = 0.06. As its
  // height also eases to its width, it ends as a circle about 15 across.
  const double scale = lerp(1, longer > 0 ? 0.41 * std::min(d.width(), d.height()) / longer : 1, drop);
  const tk::Size extra = beyondRound(d);
  const double grow = std::clamp(drop, 0.0, 1.0);
  const tk::Rect frame = around(lerp(b.center(), d.center(), drop) + tk::Offset(0, kick1 * e * (1 - landing)),
                                std::max(0.0, b.width() * scale + extra.width * grow),
                                std::max(0.0, lerp(b.height(), b.width(), drop) * scale + extra.height * grow));
  const double radius = std::max(0.0, lerp(radius0, b.width() / 2, drop) * scale);
  const tk::Rect source = around(lerp(s0.center(), d.center(), drop) - tk::Offset(0, e * kick2 * (1 - landing)),
                                 lerp(s0.width(), d.width(), drop), lerp(s0.height(), d.height(), drop));
  // Stays 0 until 0.3 s and reaches 1 at 0.45 s, timing the bridge's thinning and the glass blur's
  // return to rest.
  const double t2 = tk::curves::easeInOut->transform(std::clamp((std::clamp(x / 0.5, 0.0, 1.0) - 0.6) / 0.3, 0.0, 1.0));
  // The bridge widens over the first 50 ms, so the outline does not jump when the close begins.
  const double bridge = std::min(x / 0.05, 1.0) * kGooWidth * (1 - t2);
  const QPainterPath path = gooPairOutline(frame, source, c_.glass && c_.standardQuality, radius, bridge).translated(offset.qt());
  // The content fades within 100 ms, starting from the progress it had reached, so an interrupted
  // opening does not flash to full opacity.
  const double k = (o ? std::clamp(o->progress, 0.0, 1.0) : 1.0) * (1 - tk::curves::easeOut->transform(std::clamp(x / 0.1, 0.0, 1.0)));
  const double glass = std::clamp(1 - drop, 0.0, 1.0);
  if (c_.glass) {
    // The glass flows back into the anchor, its blur easing back to the resting one as the bridge goes.
    const LiquidGlassStyle& rest = c_.glass->first;
    const LiquidGlassStyle& open = c_.glass->second;
    const LiquidGlassStyle style = LiquidGlassStyle::lerp(rest, open, glass).copyWith(lerp(open.blur(), rest.blur(), t2));
    const tk::Rect reach = box.expandToInclude(b).expandToInclude(d.inflate(std::max(d.width(), d.height())));
    const tk::Rect hold = reach.inflate(0.1 * std::max(size.width, size.height)).shift(offset);
    const double frozen = closeFrame_ ? closeFrame_->seconds : 0.1;
    // A bare source's glass resumes from the opacity its opening had reached, 0.5 if closed after
    // 50 ms, and is gone when the bridge is.
    const double opacity = c_.bareSource ? std::min(std::min(frozen / 0.1, 1.0), 1 - t2) : 1.0;
    paintDropGlass(ctx, path, std::nullopt, shifted(frame, offset), shifted(source, offset), bridge, radius, style, hold,
                   t2 > 0 ? std::optional(rest.blur()) : std::nullopt, std::nullopt, opacity);
  }
  paintShadows(ctx.canvas(), path, shifted(frame, offset), radius, c_.glass ? glass : (1 - k) * glass);
  tk::Canvas& canvas = ctx.canvas();
  tk::Paint fill;
  fill.color = c_.glass ? c_.sourceColor.withAlphaScaled(1 - glass) : Color::lerp(c_.surfaceColor, c_.sourceColor, drop);
  if (fill.color.a > 0) canvas.drawPath(path, fill);
  paintSource(canvas, *pic, shifted(glyphIn(source), offset), lerp(0.2, 1, tk::curves::ease->transform(std::clamp(x / 0.47, 0.0, 1.0))), 0);
  if (k > 0 && size.width > 0 && size.height > 0) {
    // The smaller ratio keeps the content's proportions and fits it inside the drop. Mapping from
    // `a` aligns the top card with the drop, even when the card covers only part of the box.
    const QTransform m = contentTransform(frame, std::min(frame.width() / a.width(), frame.height() / a.height()), a);
    paintContent(ctx, offset, m, k, (1 - k) * 8);
  }
}

void RenderPopupMorph::clearPane() {
  // Empties the pane but keeps the object for the next drop; only a paint without glass releases
  // it.
  if (pane_) pane_->clear();
}

void RenderPopupMorph::paintDropGlass(tk::PaintingContext& ctx, const QPainterPath& path, std::optional<tk::Rect> rounded,
                                      const tk::Rect& f, const tk::Rect& s, double neck, double radius, const LiquidGlassStyle& style,
                                      const tk::Rect& hold, std::optional<double> holdFrost, std::optional<LiquidGlassRim> rim,
                                      double opacity) {
  const int alpha = LiquidGlassFade::alphaOf(opacity);
  if (alpha <= 0) return;
  if (!pane_) pane_ = std::make_shared<LiquidGlassPane>([this] { markNeedsPaint(); });
  LiquidGlassPane::Options o;
  o.rim = rim;
  o.hold = hold;
  o.holdFrost = holdFrost;
  // The path and rectangles are already placed, so the callback ignores its offset and is run with
  // a zero one.
  auto paint = [this, o, path, rounded, f, s, neck, radius, style](tk::PaintingContext& c, tk::Offset) {
    if (rounded) return pane_->paint(c, *rounded, LiquidGlassCorners::circular(radius), style, o);
    // Goo of the drop and the picture's drop, in the path's bounds.
    const tk::Rect bounds = tk::Rect::fromQt(path.boundingRect());
    // The goo is described relative to its bounds, so the outline and both shapes are moved by the
    // same amount to start at the origin.
    const tk::Offset back{-bounds.left, -bounds.top};
    pane_->paint(c, bounds, LiquidGlassGoo{path.translated(back.qt()), {f.shift(back), s.shift(back)}, {neck}, std::max(radius, 0.001)},
                 style, o);
  };
  if (alpha >= 255) return paint(ctx, {});
  LiquidGlassFade::push(ctx, {}, alpha, paint);
}

void RenderPopupMorph::paintContent(tk::PaintingContext& ctx, tk::Offset offset, const QTransform& t, double opacity, double blur) {
  auto transformed = [this, t](tk::PaintingContext& c, tk::Offset at) {
    c.pushTransform(true, at, t, [this](tk::PaintingContext& cc, tk::Offset o) { cc.paintChild(child_, o); });
  };
  // The blur wraps the transform, so its sigma is in the popup's units and does not shrink with
  // the content. Opacity goes outside both.
  auto blurred = [transformed, blur](tk::PaintingContext& c, tk::Offset at) {
    if (blur < 0.1) return transformed(c, at);
    c.pushLayer(std::make_shared<tk::ImageFilterLayer>(blur), transformed, at);
  };
  // Skips the opacity layer when the value would round to fully opaque anyway, as 0.999 does.
  if (std::round(opacity * 255) >= 255) return blurred(ctx, offset);
  ctx.pushOpacity(offset, opacity, blurred);
}

void RenderPopupMorph::paintShadows(tk::Canvas& canvas, const QPainterPath& path, const tk::Rect& rect, double radius, double opacity) {
  if (c_.shadows.empty() || opacity <= 0) return;
  double extent = 0;
  for (const tk::BoxShadow& s : c_.shadows) {
    // With a blur radius of 20 and an offset of 10 down, sigma is 12.05 and the clip must reach
    // 36.1 + 10 = 46.1 beyond the drop, or the shadow would be cut off.
    const double sigma = s.blurRadius > 0 ? s.blurRadius * 0.57735 + 0.5 : 0;
    extent = std::max(extent, 3 * sigma + s.offset.distance());
  }
  // Shadows only outside the drop.
  QPainterPath clip;
  clip.addRect(path.boundingRect().adjusted(-extent, -extent, extent, extent));
  clip.addPath(path);
  // Odd-even filling turns the rectangle plus the path into a rectangle with the drop cut out, so
  // no shadow darkens a translucent fill or the glass.
  clip.setFillRule(Qt::OddEvenFill);
  canvas.save();
  canvas.clipPath(clip, true);
  for (const tk::BoxShadow& s : c_.shadows)
    paintSoftShadow(canvas, roundedPath(rect.shift(s.offset), radius), s.color.withOpacity(s.color.a * opacity), s.blurRadius);
  canvas.restore();
}

void paintSoftShadow(tk::Canvas& canvas, const QPainterPath& shape, Color color, double blurRadius) {
  const double sigma = blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
  if (color.a <= 0) return;
  if (sigma < 4) return canvas.drawBoxShadow(shape, color, {}, blurRadius, 0);
  // Two pixels of blur in the small picture; smooth scaling up hides its size.
  const double k = 2.0 / sigma;
  const QRectF area = shape.boundingRect().adjusted(-3 * sigma, -3 * sigma, 3 * sigma, 3 * sigma);
  if (area.isEmpty()) return;
  QImage img(int(std::ceil(area.width() * k)) + 1, int(std::ceil(area.height() * k)) + 1, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the blur works on the image's pixels.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(k, k);
    p.translate(-area.left(), -area.top());
    p.fillPath(shape, color.qt());
  }
  tk::gaussianBlur(img, sigma * k, sigma * k);
  tk::Paint paint;
  // Only the alpha matters here: the shadow's colour and opacity are already in the image.
  paint.color = Color(1, 0, 0, 0);
  // The target size is the image's size divided by k, not the area's, so the pixels added by
  // rounding up do not stretch the shadow.
  canvas.drawImageRect(img, tk::Rect::fromLTWH(0, 0, img.width(), img.height()),
                       tk::Rect::fromLTWH(area.left(), area.top(), img.width() / k, img.height() / k), paint);
}

void RenderPopupMorph::paintSource(tk::Canvas& canvas, const QImage& image, const tk::Rect& rect, double opacity, double blur) {
  if (std::round(opacity * 255) <= 0) return;
  tk::Paint p;
  p.color = Color(opacity, 0, 0, 0);
  if (blur > 0) p.imageBlurSigma = blur;
  canvas.drawImageRect(image, tk::Rect::fromLTWH(0, 0, image.width(), image.height()), rect, p);
}

}  // namespace tessel
