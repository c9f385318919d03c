/*
 * Paints one page of a card route as it slides in, is covered or recedes, and uses the same
 * geometry for hit testing and paint transforms. The route's animations and notifiers trigger
 * repaints, and each paint derives the card's rectangle afresh from their current values. While an
 * opaque card slides over the page, painting is narrowed to the strip still showing, with a full
 * paint as the fallback. Compositing layers are kept between paints and dropped once a paint takes
 * a path without them. Rectangles are in the page's own coordinates until the paint offset is
 * added.
 */
#include "tessel_ui/shell/card_transition.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {
constexpr double kParallax = 0.3;
constexpr double kMaxShrink = 1 - 0.8;
constexpr double kShrinkPixels = 34.667;
// Corner curves are treated as reaching this many radii along an edge, so a radius of 40 takes up
// 74 px.
constexpr double kCornerReach = 1.85;
constexpr double kShadowWidth = 36;
// Consulted by applyPaintTransform but not by paint or hitTestChildren, so measuring does not
// change what is drawn or touched.
bool gMeasuringAtRest = false;

// Rounds to the nearest physical pixel: 10.3 at a ratio of 2 becomes 21 / 2 = 10.5. A ratio of
// zero or less leaves the value unrounded.
double snap(double v, double dpr) { return dpr > 0 ? std::round(v * dpr) / dpr : v; }

// Scales each edge's distance from the page centre: with a width of 400 and f = 0.9, a left edge
// at 0 moves to 20.
tk::Rect scaleTowardCenter(const tk::Rect& r, tk::Size size, double f) {
  double cx = size.width / 2, cy = size.height / 2;
  return {cx + (r.left - cx) * f, cy + (r.top - cy) * f, cx + (r.right - cx) * f, cy + (r.bottom - cy) * f};
}

// Black at `alpha` over an opaque `under`.
Color dimmed(Color under, double alpha) {
  return Color(under.a, under.r * (1 - alpha), under.g * (1 - alpha), under.b * (1 - alpha), under.space);
}

// Upper tails of the standard normal at 0, 0.5, 1, 1.5, 2 and 3 deviations: a Gaussian falloff.
const std::vector<Color>& cardShadowColors() {
  static const std::vector<Color> colors = [] {
    std::vector<Color> c;
    // The peak alpha is 0.04, so the colour at the card's edge has alpha 0.02. The stops in
    // paintShadow must match this list in number and order.
    for (double f : {0.5, 0.3085, 0.1587, 0.0668, 0.0228, 0.0}) c.push_back(Color(0.04 * f, 0, 0, 0));
    return c;
  }();
  return colors;
}
}  // namespace

namespace detail {
// Keeps the earlier value instead of assuming false, so a nested measurement leaves the outer one
// still measuring.
MeasureAtRestFlag::MeasureAtRestFlag() : previous(gMeasuringAtRest) { gMeasuringAtRest = true; }
MeasureAtRestFlag::~MeasureAtRestFlag() { gMeasuringAtRest = previous; }
}  // namespace detail
bool measuringAtRest() { return gMeasuringAtRest; }

const tk::ValueNotifier<double>* zeroOverdrag() {
  static tk::ValueNotifier<double> zero(0.0);
  return &zero;
}

tk::BorderRadius displayRadiusOf(tk::BuildContext& ctx) {
  double r = tk::MediaQuery::of(ctx).displayCornerRadius;
  return r > 0 ? tk::BorderRadius::circular(r) : tk::BorderRadius{};
}

double recededShrinkOf(tk::Size size) {
  // A page 400 px wide loses 34.667 / 400, about 8.7 %; below about 173 px the cap applies. An
  // empty width takes the cap too, which avoids the division.
  return size.width > 0 ? std::min(kShrinkPixels / size.width, kMaxShrink) : kMaxShrink;
}
tk::Rect recededRect(const tk::Rect& rect, tk::Size size, double t) {
  return scaleTowardCenter(rect, size, 1 - recededShrinkOf(size) * t);
}
tk::Rect unrecededRect(const tk::Rect& rect, tk::Size size, double t) {
  // For t in 0..1 the divisor is at least 0.8, because the shrink is capped at 0.2.
  return scaleTowardCenter(rect, size, 1 / (1 - recededShrinkOf(size) * t));
}

double cardOffsetOf(double animation, double overdrag, double covered, bool recedes, double w, double dpr, bool rtl) {
  // A receding page gets no parallax, since recededRect already moves it.
  double shift = recedes ? 0 : kParallax * w * covered;
  // With animation 1, covered 0.5, width 400 and a ratio of 2, the card sits at -60, or at +60
  // right-to-left.
  double dx = snap((1 - animation - overdrag) * w - shift, dpr);
  return rtl ? -dx : dx;
}
double cardOffsetOf(double animation, double covered, double width, double dpr, bool rtl) {
  return cardOffsetOf(animation, 0, covered, false, width, dpr, rtl);
}

bool insideCardInterior(const tk::Rect& clip, const tk::Rect& card, const tk::BorderRadius& r) {
  // Only the sides are inset: once the clip is clear of the corners horizontally, it may use the
  // card's full height. The cap at half the width keeps the two insets from crossing on a narrow
  // card.
  double left = std::min(card.width() / 2, kCornerReach * std::max(r.topLeft.x, r.bottomLeft.x));
  double right = std::min(card.width() / 2, kCornerReach * std::max(r.topRight.x, r.bottomRight.x));
  return clip.left >= card.left + left && clip.right <= card.right - right && clip.top >= card.top &&
         clip.bottom <= card.bottom;
}

// Returns nullopt when the strip shortcut does not apply, and paint then draws the full page.
// Left-to-right with width 400, radii of 40, no glass and covered 0.9, the covering edge is at x =
// 40 and both corner depths are 75. The clip runs to 40 + 75 = 115, and the corner pieces start at
// 400 + 40 - 75 = 365.
std::optional<UncoveredRegions> uncoveredRegionsOf(const CardPaintInputs& in) {
  double w = in.size.width, h = in.size.height;
  // The range test is negated so that a NaN is turned away as well.
  if (!in.coveredByOpaque || in.recedes || !in.arrived || !(in.covered > 0 && in.covered < 1) || w <= 0 || h <= 0)
    return std::nullopt;
  // The same expression as a sliding card's offset, so the strip ends where the covering card's
  // edge is drawn.
  double x = snap((1 - in.covered) * w, in.devicePixelRatio);
  if (x <= 0) return std::nullopt;
  const tk::BorderRadius& r = in.radius;
  // The leading corners are the covering card's left ones in left-to-right text.
  tk::Radius leadTop = in.rightToLeft ? r.topRight : r.topLeft, leadBottom = in.rightToLeft ? r.bottomRight : r.bottomLeft;
  tk::Radius trailTop = in.rightToLeft ? r.topLeft : r.topRight, trailBottom = in.rightToLeft ? r.bottomLeft : r.bottomRight;
  double a = std::max(leadTop.x, leadBottom.x), b = std::max(trailTop.x, trailBottom.x);
  // The strip runs on past the leading edge by the depth of the covering card's corners, where
  // this page still shows. Glass raises the extra margin from 1 to 56.
  double d = std::min(w / 2, kCornerReach * a) + (in.glass ? 56 : 1);
  double e = b > 0 ? std::min(w / 2, kCornerReach * b) + 1 : 0;
  // A corner with a zero radius on either axis adds no piece, and the cap at half the height keeps
  // the top and bottom pieces from overlapping.
  auto cornersBetween = [&](double from, double to) {
    std::vector<tk::Rect> out;
    if (trailTop.x > 0 && trailTop.y > 0) out.push_back({from, 0, to, std::min(h / 2, kCornerReach * trailTop.y + 1)});
    if (trailBottom.x > 0 && trailBottom.y > 0)
      out.push_back({from, h - std::min(h / 2, kCornerReach * trailBottom.y + 1), to, h});
    return out;
  };
  UncoveredRegions out;
  if (!in.rightToLeft) {
    double right = x + d;
    // The strip would span the whole page, so clipping would gain nothing.
    if (right >= w) return std::nullopt;
    double hEdge = w + x - e;
    // This page's own card still reaches under the covering card's trailing corners, where a flat
    // backdrop fill would be wrong.
    if (hEdge < w && in.card.right > hEdge) return std::nullopt;
    out.clip = {0, 0, std::max(0.0, right), h};
    if (hEdge < w) out.corners = cornersBetween(hEdge, w);
  } else {
    // The mirror image: with the numbers above, f = 400 - 40 - 75 = 285 and the clip is 285..400,
    // while g = 75 - 40 = 35 puts the corner pieces at 0..35.
    double f = w - x - d;
    if (f <= 0) return std::nullopt;
    double g = e - x;
    if (g > 0 && in.card.left < g) return std::nullopt;
    out.clip = {std::min(w, f), 0, w, h};
    if (g > 0) out.corners = cornersBetween(0, g);
  }
  return out;
}

namespace {
// Layout is the child's; painting, hit testing and paint transforms follow the card. At rest the
// child is painted directly. The animations and observables belong to the route.
class RenderCardTransition : public tk::RenderProxyBox {
 public:
  // The callbacks capture this, so they must be removed before the object goes away.
  ~RenderCardTransition() override { unsubscribe(); }
  template <class T>
  void set(T& field, const T& v) {
    if (field == v) return;
    field = v;
    markNeedsPaint();
  }
  void setSources(tk::Animation* a, tk::Animation* s, const tk::ValueNotifier<double>* o, const tk::ValueNotifier<double>* co,
                  const tk::ValueNotifier<bool>* re, const tk::ValueNotifier<bool>* cbo) {
    if (a == animation_ && s == secondary_ && o == overdrag_ && co == covering_ && re == recedes_ && cbo == coveredByOpaque_)
      return;
    // Listens to the new sources only if it was listening to the old ones; before attach the
    // pointers are just stored.
    bool was = subscribed_;
    if (was) unsubscribe();
    animation_ = a, secondary_ = s, overdrag_ = o, covering_ = co, recedes_ = re, coveredByOpaque_ = cbo;
    if (was) subscribe();
    markNeedsPaint();
  }
  tk::BorderRadius radius;
  Color fill, surface, backdrop;
  bool castsShadow = true, glass = false, rightToLeft = false;
  double dpr = 1;

  void attach(tk::PipelineOwner* owner) override {
    RenderProxyBox::attach(owner);
    subscribe();
  }
  void detach() override {
    unsubscribe();
    RenderProxyBox::detach();
  }

  // A missing animation reads as fully arrived, a missing secondary one as uncovered.
  double value() const { return animation_ ? animation_->value() : 1; }
  double secondaryValue() const { return secondary_ ? secondary_->value() : 0; }
  bool arrived() const { return !animation_ || animation_->status() == tk::AnimationStatus::completed; }
  // Chooses between the plain path and the card path for paint, hit testing and paint transforms
  // alike; if they disagreed, touches would land beside what is drawn.
  bool moving() const {
    return !(arrived() && (!secondary_ || secondary_->status() == tk::AnimationStatus::dismissed));
  }
  bool recedes() const { return recedes_ && recedes_->value(); }
  // The sum is not clamped here; the code that turns it into an alpha caps it at 1.
  double covered() const { return secondaryValue() + (covering_ ? covering_->value() : 0); }
  tk::Rect card() const {
    tk::Rect r = tk::Rect::fromOffsetSize({0, 0}, size);
    // The shrink follows the secondary animation alone, without the covering card's overdrag.
    if (recedes()) r = recededRect(r, size, secondaryValue());
    double dx = cardOffsetOf(value(), overdrag_ ? overdrag_->value() : 0, covered(), recedes(), size.width, dpr, rightToLeft);
    return r.shift({dx, 0});
  }
  // One factor serves both axes because recededRect shrinks them alike. Qt applies the later call
  // first, so the child is scaled and then moved: a 400 px page receded to 360 px gives s = 0.9.
  QTransform childTransform(const tk::Rect& c) const {
    double s = size.width > 0 ? c.width() / size.width : 1;
    QTransform t;
    t.translate(c.left, c.top);
    t.scale(s, s);
    return t;
  }

  bool hitTestChildren(tk::HitTestResult& r, tk::Offset position) override {
    if (!child_) return false;
    auto hit = [this](tk::HitTestResult& rr, tk::Offset p) { return child_->hitTest(rr, p); };
    if (!moving()) return hit(r, position);
    return r.addWithPaintTransform(childTransform(card()), position, hit);
  }
  void applyPaintTransform(const tk::RenderObject*, QTransform& t) const override {
    // In Qt's row-vector order the left factor applies first, so a point goes through the card's
    // transform and then through the ancestors'.
    if (moving() && !measuringAtRest()) t = childTransform(card()) * t;
  }

  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    if (!child_) return;
    if (!moving()) {
      // At rest the child is painted plainly: the kept layers (and the page's layers under them)
      // are let go.
      releaseLayers();
      if (fill.a > 0) {
        tk::Paint p;
        p.color = fill;
        ctx.canvas().drawRect(tk::Rect::fromOffsetSize(offset, size), p);
      }
      ctx.paintChild(child_, offset);
      return;
    }
    double c = covered();
    tk::Rect cardRect = card();
    CardPaintInputs in{size, c, cardRect, coveredByOpaque_ && coveredByOpaque_->value(), recedes(), arrived(), radius, glass,
                       rightToLeft, dpr};
    auto regions = uncoveredRegionsOf(in);
    bool inside = regions && insideCardInterior(regions->clip, cardRect, radius);
    if (!regions) {
      // A full paint pushes no rectangular clip, so a layer kept from a narrowed paint is let go.
      clipRectLayer_.set(nullptr);
      return paintTransition(ctx, offset, cardRect, c, tk::Rect::fromOffsetSize({0, 0}, size), inside);
    }
    if (!regions->corners.empty()) {
      tk::Paint p;
      // The veil is mixed into the colour because paintTransition draws its veil only within the
      // clip. The 0.1 has to match the veil strength used there for a page that does not recede.
      p.color = dimmed(backdrop, 0.1 * std::min(c, 1.0));
      for (const tk::Rect& r : regions->corners) ctx.canvas().drawRect(r.shift(offset), p);
    }
    tk::Rect clip = regions->clip;
    // Composited when the page holds layers of its own (a scrolling viewport is one), so that
    // they are clipped and scaled with it.
    ctx.pushClipRect(needsCompositing(), offset, clip,
                     [&](tk::PaintingContext& cc, tk::Offset o) { paintTransition(cc, o, cardRect, c, clip, inside); },
                     tk::Clip::hardEdge, &clipRectLayer_);
  }

 private:
  void paintTransition(tk::PaintingContext& ctx, tk::Offset offset, const tk::Rect& cardRect, double c, const tk::Rect& veilRect,
                       bool inside) {
    tk::Canvas& canvas = ctx.canvas();
    tk::Rect box = tk::Rect::fromOffsetSize(offset, size);
    tk::Rect cardAt = cardRect.shift(offset);
    // While the card is still entering, nothing is filled around it, so whatever was painted below
    // stays visible. With `inside`, the clip holds nothing but card.
    if (c > 0 && arrived() && !inside) {
      if (recedes()) {
        tk::Paint p;
        p.color = surface;
        canvas.drawRect(box, p);
      } else {
        paintBesideCard(canvas, box, cardAt);
      }
    }
    if (castsShadow && !arrived()) paintShadow(canvas, cardAt);
    // With `inside`, no corner can show, so a path clip would change nothing. An arrived page that
    // recedes is drawn square, over the surface fill above once it is covered.
    bool plain = radius.isZero() || (recedes() && arrived()) || inside;
    auto paintCard = [&](tk::PaintingContext& cc, tk::Offset o) {
      tk::Paint p;
      p.color = surface;
      cc.canvas().drawRect(cardRect.shift(o), p);
      // The tolerance absorbs rounding in the shifted edges, so a card that only slides is painted
      // at an offset, without a transform.
      if (std::abs(cardRect.width() - size.width) > 1e-9) {
        pushChildTransform(cc, o, childTransform(cardRect));
      } else {
        transformLayer_.reset();
        cc.paintChild(child_, o + tk::Offset(cardRect.left, cardRect.top));
      }
    };
    if (plain) {
      clipShapeLayer_.set(nullptr);
      paintCard(ctx, offset);
    } else {
      // The path stays in page coordinates because the offset is passed separately, just as
      // paintCard adds it to the rectangle.
      QPainterPath path = tk::superellipsePath(tk::RSuperellipse{cardRect, radius});
      ctx.pushClipPath(needsCompositing(), offset, path, paintCard, tk::Clip::antiAlias, &clipShapeLayer_);
    }
    if (c > 0) {
      tk::Paint veil;
      // At covered 0.5 the alpha is 0.05, or 0.075 on a receding page. The cap holds it steady
      // when overdrag takes covered past 1.
      veil.color = Color((recedes() ? 0.15 : 0.1) * std::min(c, 1.0), 0, 0, 0);
      // Asks for the canvas again instead of using `canvas`, since the card may have been pushed
      // as a layer in between. Drawn last, the veil darkens the card and its surroundings alike.
      ctx.canvas().drawRect(veilRect.shift(offset), veil);
    }
  }

  void releaseLayers() {
    clipRectLayer_.set(nullptr);
    clipShapeLayer_.set(nullptr);
    transformLayer_.reset();
  }

  void pushChildTransform(tk::PaintingContext& ctx, tk::Offset offset, const QTransform& t) {
    pushKeptTransform(ctx, needsCompositing(), offset, t, child_, transformLayer_);
  }

  // Must run before the card is drawn over it. Nothing is filled above or below, because this
  // serves only pages that do not recede, whose card spans the full height.
  void paintBesideCard(tk::Canvas& canvas, const tk::Rect& bounds, const tk::Rect& card) {
    tk::Paint p;
    p.color = backdrop;
    auto fillClipped = [&](tk::Rect r) {
      r = r.intersect(bounds);
      if (r.width() > 0 && r.height() > 0) canvas.drawRect(r, p);
    };
    // The extra pixel runs under the card's edge, so that an antialiased boundary leaves no seam.
    fillClipped({bounds.left, bounds.top, card.left + 1, bounds.bottom});
    fillClipped({card.right - 1, bounds.top, bounds.right, bounds.bottom});
    // The corner boxes lie partly under the card; its rounded clip decides how much of them stays
    // visible.
    fillClipped({card.left, card.top, card.left + radius.topLeft.x + 1, card.top + radius.topLeft.y + 1});
    fillClipped({card.right - radius.topRight.x - 1, card.top, card.right, card.top + radius.topRight.y + 1});
    fillClipped({card.left, card.bottom - radius.bottomLeft.y - 1, card.left + radius.bottomLeft.x + 1, card.bottom});
    fillClipped({card.right - radius.bottomRight.x - 1, card.bottom - radius.bottomRight.y - 1, card.right, card.bottom});
  }

  void paintShadow(tk::Canvas& canvas, const tk::Rect& card) {
    tk::Radius top = rightToLeft ? radius.topRight : radius.topLeft;
    tk::Radius bottom = rightToLeft ? radius.bottomRight : radius.bottomLeft;
    double y0 = card.top + top.y, y1 = card.bottom - bottom.y;
    // The shadow follows only the straight part of the leading edge, and the radii may leave none.
    if (y1 <= y0) return;
    double edge = rightToLeft ? card.right : card.left;
    double outer = rightToLeft ? edge + kShadowWidth : edge - kShadowWidth;
    tk::Paint p;
    // The stops are the deviations 0 to 3 divided by 3, so one deviation is 36 / 3 = 12 px. Equal
    // y values make the gradient purely horizontal.
    p.shader = tk::Gradient::linear({edge, y0}, {outer, y0}, cardShadowColors(), {0, 1.0 / 6, 1.0 / 3, 0.5, 2.0 / 3, 1});
    canvas.drawRect({std::min(edge, outer), y0, std::max(edge, outer), y1}, p);
  }

  void subscribe() {
    if (subscribed_) return;
    subscribed_ = true;
    auto repaint = [this] { markNeedsPaint(); };
    for (tk::Animation* a : {animation_, secondary_}) {
      if (!a) continue;
      // Value changes repaint, while status changes refresh semantics, because arrived() and
      // moving() go by status.
      tokens_.push_back({a, a->addListener(repaint), a->addStatusListener([this](tk::AnimationStatus) { markNeedsSemanticsUpdate(); })});
    }
    // addListener needs a non-const notifier, while the fields hold const pointers; the cast
    // serves only to add and remove listeners.
    for (const tk::ChangeNotifier* n : std::initializer_list<const tk::ChangeNotifier*>{overdrag_, covering_, recedes_, coveredByOpaque_})
      if (n) notifiers_.push_back({const_cast<tk::ChangeNotifier*>(n), const_cast<tk::ChangeNotifier*>(n)->addListener(repaint)});
  }
  // Goes by the saved pointers and ids, not the current source fields, so listeners come off the
  // objects they were added to. Those objects must still be alive here.
  void unsubscribe() {
    if (!subscribed_) return;
    subscribed_ = false;
    for (auto& t : tokens_) {
      t.animation->removeListener(t.value);
      t.animation->removeStatusListener(t.status);
    }
    for (auto& n : notifiers_) n.first->removeListener(n.second);
    tokens_.clear();
    notifiers_.clear();
  }
  struct Tokens {
    tk::Animation* animation;
    int value, status;
  };
  tk::Animation* animation_ = nullptr;
  tk::Animation* secondary_ = nullptr;
  const tk::ValueNotifier<double>* overdrag_ = nullptr;
  const tk::ValueNotifier<double>* covering_ = nullptr;
  const tk::ValueNotifier<bool>* recedes_ = nullptr;
  const tk::ValueNotifier<bool>* coveredByOpaque_ = nullptr;
  bool subscribed_ = false;
  std::vector<Tokens> tokens_;
  std::vector<std::pair<tk::ChangeNotifier*, int>> notifiers_;
  // Reused from paint to paint while the transition composites; a paint that no longer needs one
  // lets it go.
  tk::LayerHandle<tk::ClipPathLayer> clipRectLayer_, clipShapeLayer_;
  // Passed by reference to pushKeptTransform, which reuses, replaces or resets it.
  std::shared_ptr<tk::TransformLayer> transformLayer_;
};
}  // namespace

std::unique_ptr<tk::RenderObject> CardTransition::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderCardTransition>();
  // The object is not attached yet, so setSources only stores the pointers and attach subscribes
  // later.
  updateRenderObject(ctx, *r);
  return r;
}

void CardTransition::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderCardTransition&>(ro);
  r.setSources(animation, secondary, overdrag, coveringOverdrag, recedes, coveredByOpaque);
  r.set(r.radius, radius);
  r.set(r.fill, fill);
  r.set(r.surface, surface);
  r.set(r.backdrop, backdrop);
  r.set(r.castsShadow, castsShadow);
  r.set(r.glass, glass);
  r.set(r.rightToLeft, rightToLeft);
  r.set(r.dpr, devicePixelRatio);
}

std::shared_ptr<CardTransition> cardTransitionIn(tk::BuildContext& ctx, tk::Animation* animation, tk::Animation* secondary,
                                                 tk::ViewPtr child) {
  // The fill, both overdrags, recedes and coveredByOpaque keep their defaults; a caller that needs
  // them sets them on the returned view.
  auto v = tk::mk<CardTransition>(animation, secondary, std::move(child));
  const ColorScheme& scheme = *Theme::of(ctx)->colorScheme();
  v->surface = surfaceLevelColorOf(SurfaceLevel::page, scheme);
  v->backdrop = scheme.surfaceContainerLowest;
  v->castsShadow = scheme.brightness == Brightness::light;
  v->glass = LiquidGlassScope::of(ctx);
  v->devicePixelRatio = tk::MediaQuery::devicePixelRatioOf(ctx);
  v->rightToLeft = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  v->radius = displayRadiusOf(ctx);
  return v;
}

void pushKeptTransform(tk::PaintingContext& ctx, bool compositing, tk::Offset offset, const QTransform& t,
                       tk::RenderObject* child, std::shared_ptr<tk::TransformLayer>& kept) {
  auto paint = [child](tk::PaintingContext& c, tk::Offset o) { c.paintChild(child, o); };
  if (!compositing) {
    // A transform applied straight to the canvas needs no layer, so one kept from an earlier
    // composited paint is dropped.
    kept.reset();
    return ctx.pushTransform(false, offset, t, paint);
  }
  // Moves the origin to `offset`, applies t and moves back. With offset (0, 100) and a plain 0.9
  // scale, the point (0, 100) stays put instead of moving to (0, 90).
  const QTransform eff = QTransform::fromTranslate(-offset.dx, -offset.dy) * t * QTransform::fromTranslate(offset.dx, offset.dy);
  if (kept && !kept->disposed()) {
    // The layer may still hang in the previous tree, so it is taken out before being pushed again.
    kept->remove();
    kept->transform = eff;
  } else {
    kept = std::make_shared<tk::TransformLayer>(eff);
  }
  ctx.pushLayer(kept, paint, offset);
}

}  // namespace tessel
