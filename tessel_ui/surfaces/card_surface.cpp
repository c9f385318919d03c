/*
 * Lays out, paints and hit-tests one pressable surface, and passes pointer, hover and activation
 * events to callbacks its owner sets. The view pushes its whole configuration through setters,
 * each of which asks only for the work its change needs. Layout stores the visible rectangle,
 * which may be smaller than the box, and both painting and hit testing read it. Animations and
 * sparkles are listened to only between attach and detach, and their ticks lead to repaints. A
 * tinted press also needs a compositing layer, so the press value, look and compositing state are
 * kept in step in one place.
 */
#include "tessel_ui/surfaces/card_surface.h"

#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/semantics.h"
#include "tessel_ui/surfaces/press_sparkle.h"

#include <algorithm>

namespace tessel {

QString toString(PressLook look) {
  switch (look) {
    case PressLook::ink: return QStringLiteral("PressLook.ink");
    case PressLook::none: return QStringLiteral("PressLook.none");
    case PressLook::tint: return QStringLiteral("PressLook.tint");
  }
  return {};
}

namespace {

// `fg` laid over `bg`.
Color blendOver(const Color& fg, const Color& bg) {
  // White at alpha 0.5 over black at alpha 0.5 gives alpha 0.75 and channels of 0.5 / 0.75, about
  // 0.67. The division undoes the weighting by alpha, and the test for zero keeps it defined when
  // both colours are transparent.
  const double a = fg.a + bg.a * (1 - fg.a);
  if (a <= 0) return tk::colors::transparent;
  auto ch = [&](double f, double b) { return (f * fg.a + b * bg.a * (1 - fg.a)) / a; };
  return {a, ch(fg.r, bg.r), ch(fg.g, bg.g), ch(fg.b, bg.b), bg.space};
}

}  // namespace

RenderCardSurface::RenderCardSurface() = default;
// The listeners capture `this` while the animations are shared with the owner and may live on, so
// they have to go before the object does.
RenderCardSurface::~RenderCardSurface() { listen(false); }

// An equal value returns early, which lets updateRenderObject push every field on each rebuild
// without causing work.
#define KS_SET_PAINT(name, field)                 \
  void RenderCardSurface::name(decltype(field) v) { \
    if (v == field) return;                       \
    field = std::move(v);                         \
    markNeedsPaint();                             \
  }
// These fields change only pixels. Those of the second macro change the size or the child's place
// and so need a new layout.
KS_SET_PAINT(setFill, fill_)
KS_SET_PAINT(setPreviousFill, previousFill_)
KS_SET_PAINT(setSide, side_)
KS_SET_PAINT(setPreviousSide, previousSide_)
KS_SET_PAINT(setInkColor, inkColor_)
KS_SET_PAINT(setBrightness, brightness_)
KS_SET_PAINT(setClipsChild, clipsChild_)
#undef KS_SET_PAINT

#define KS_SET_LAYOUT(name, field)                \
  void RenderCardSurface::name(decltype(field) v) { \
    if (v == field) return;                       \
    field = std::move(v);                         \
    markNeedsLayout();                            \
  }
KS_SET_LAYOUT(setPadding, padding_)
KS_SET_LAYOUT(setMinimum, minimum_)
KS_SET_LAYOUT(setTapTarget, tapTarget_)
KS_SET_LAYOUT(setChildFills, childFills_)
#undef KS_SET_LAYOUT

void RenderCardSurface::setShape(tk::ShapeBorderPtr v) {
  if (tk::sameShape(v, shape_)) return;
  shape_ = std::move(v);
  markNeedsPaint();
}

void RenderCardSurface::setHover(Color v) {
  if (v == hover_) return;
  hover_ = v;
  // The hover colour shows only under the pointer; otherwise it is stored for the next paint.
  if (hovered_) markNeedsPaint();
}

void RenderCardSurface::setTransition(tk::AnimationPtr v) {
  if (v == transition_) return;
  // The token is valid for the old animation only, so it is removed before the pointer changes.
  // While detached, the new animation is merely stored and listen(true) subscribes to it later.
  if (listening_ && transition_) transition_->removeListener(transitionToken_);
  transition_ = std::move(v);
  if (listening_ && transition_) transitionToken_ = transition_->addListener([this] { markNeedsPaint(); });
  markNeedsPaint();
}

void RenderCardSurface::setPressed(tk::AnimationPtr v) {
  if (v == pressed_) return;
  if (listening_ && pressed_) pressed_->removeListener(pressedToken_);
  pressed_ = std::move(v);
  if (listening_ && pressed_) pressedToken_ = pressed_->addListener([this] { pressChanged(); });
  // The new animation may stand at another value than the old one, so the tint state is worked out
  // again and not just repainted.
  pressChanged();
}

void RenderCardSurface::setSparkles(std::shared_ptr<PressSparkles> v) {
  if (v == sparkles_) return;
  if (listening_ && sparkles_) sparkles_->removeListener(sparklesToken_);
  sparkles_ = std::move(v);
  if (listening_ && sparkles_) sparklesToken_ = sparkles_->addListener([this] { markNeedsPaint(); });
  markNeedsPaint();
}

void RenderCardSurface::setLook(PressLook v) {
  if (v == look_) return;
  look_ = v;
  pressChanged();
}

void RenderCardSurface::setInteractive(bool v) {
  if (v == interactive_) return;
  interactive_ = v;
  // Hover is painted only on an interactive surface, and semantics derive the enabled state and
  // the tap action from the same flag, so both are refreshed.
  markNeedsPaint();
  markNeedsSemanticsUpdate();
}

void RenderCardSurface::setSelected(bool v) {
  if (v == selected_) return;
  selected_ = v;
  markNeedsSemanticsUpdate();
}

double RenderCardSurface::pressValue() const { return pressed_ ? pressed_->value() : 0.0; }

void RenderCardSurface::pressChanged() {
  // tints_ is what alwaysNeedsCompositing() returns, so the compositing bits must be renewed
  // whenever it flips. For a tint look, a press going from 0 to 0.1 flips it, while 0.1 to 0.2
  // only repaints.
  const bool t = look_ == PressLook::tint && pressValue() > 0;
  if (t != tints_) {
    tints_ = t;
    markNeedsCompositingBitsUpdate();
  }
  markNeedsPaint();
}

void RenderCardSurface::listen(bool on) {
  // Makes repeated calls harmless: detach() followed by the destructor removes each listener once.
  if (on == listening_) return;
  listening_ = on;
  if (on) {
    if (transition_) transitionToken_ = transition_->addListener([this] { markNeedsPaint(); });
    if (pressed_) pressedToken_ = pressed_->addListener([this] { pressChanged(); });
    if (sparkles_) sparklesToken_ = sparkles_->addListener([this] { markNeedsPaint(); });
  } else {
    if (transition_) transition_->removeListener(transitionToken_);
    if (pressed_) pressed_->removeListener(pressedToken_);
    // The sparkles' owner may have disposed them before this surface is detached, and then there
    // is no listener left to remove.
    if (sparkles_ && !sparkles_->disposed()) sparkles_->removeListener(sparklesToken_);
  }
}

void RenderCardSurface::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  listen(true);
}

void RenderCardSurface::detach() {
  // Listeners go before the base class detaches, the reverse of attach(), so no tick asks for a
  // repaint on an object without a pipeline.
  listen(false);
  RenderProxyBox::detach();
}

CardSurfaceGeometry RenderCardSurface::computeGeometry(
    const tk::BoxConstraints& c, const std::function<tk::Size(tk::RenderBox&, const tk::BoxConstraints&)>& layoutChild) const {
  // For a minimum of 64 x 40, padding of 12 all round, a 48 x 48 tap target, loose constraints and
  // a 30 x 20 child: content is 40 x 20, the surface 64 x 44 and the box 64 x 48. The surface then
  // sits at (0, 2) and the child at (17, 14), centred in the content.
  const tk::BoxConstraints outer = minimum_.enforce(c);
  const tk::BoxConstraints inner = outer.deflate(padding_);
  // A filling child must meet the inner minimum itself; otherwise the minimum is loosened and a
  // smaller child is centred.
  const tk::Size childSize = child_ ? layoutChild(*child_, childFills_ ? inner : inner.loosen()) : tk::Size{0, 0};
  const tk::Size content = inner.constrain(childSize);
  const tk::Size surface = outer.constrain({content.width + padding_.horizontal(), content.height + padding_.vertical()});
  // The tap target enlarges the box but not the visible surface, and the parent's constraints
  // still win over it.
  const tk::Size size = c.constrain({std::max(surface.width, tapTarget_.width), std::max(surface.height, tapTarget_.height)});
  const tk::Offset surfaceAt{(size.width - surface.width) / 2, (size.height - surface.height) / 2};
  const tk::Offset childAt = surfaceAt + tk::Offset{padding_.left, padding_.top} +
                             tk::Offset{(content.width - childSize.width) / 2, (content.height - childSize.height) / 2};
  return {childAt, size, tk::Rect::fromOffsetSize(surfaceAt, surface)};
}

void RenderCardSurface::performLayout() {
  const auto g = computeGeometry(constraints(), [](tk::RenderBox& ch, const tk::BoxConstraints& cc) {
    ch.layout(cc, true);
    return ch.size;
  });
  size = g.size;
  surfaceRect_ = g.surface;
  if (child_) setChildOffset(child_, g.childOffset);
}

tk::Size RenderCardSurface::computeDryLayout(const tk::BoxConstraints& c) {
  // Sharing computeGeometry with performLayout keeps the dry size equal to the real one as long as
  // the child's two sizes agree.
  return computeGeometry(c, [](tk::RenderBox& ch, const tk::BoxConstraints& cc) { return ch.getDryLayout(cc); }).size;
}

double RenderCardSurface::intrinsic(bool width, bool max, double cross) {
  const double crossPad = width ? padding_.vertical() : padding_.horizontal();
  const double mainPad = width ? padding_.horizontal() : padding_.vertical();
  double childTerm = mainPad;
  if (child_) {
    // The child gets the cross extent left after padding, never below zero; an unbounded extent is
    // passed on as it is.
    const double cc = std::isfinite(cross) ? std::max(0.0, cross - crossPad) : cross;
    const double e = width ? (max ? child_->getMaxIntrinsicWidth(cc) : child_->getMinIntrinsicWidth(cc))
                           : (max ? child_->getMaxIntrinsicHeight(cc) : child_->getMinIntrinsicHeight(cc));
    childTerm += e;
  }
  const double minimum = width ? minimum_.minWidth : minimum_.minHeight;
  const double target = width ? tapTarget_.width : tapTarget_.height;
  // With a 30 wide child, 24 of side padding, a minimum of 64 and a target of 48, the candidates
  // are 54, 64 and 48, so the width is 64.
  return std::max({childTerm, minimum, target});
}

double RenderCardSurface::computeMinIntrinsicWidth(double h) { return intrinsic(true, false, h); }
double RenderCardSurface::computeMaxIntrinsicWidth(double h) { return intrinsic(true, true, h); }
double RenderCardSurface::computeMinIntrinsicHeight(double w) { return intrinsic(false, false, w); }
double RenderCardSurface::computeMaxIntrinsicHeight(double w) { return intrinsic(false, true, w); }

std::optional<double> RenderCardSurface::computeDistanceToActualBaseline(tk::TextBaseline b) {
  if (!child_) return std::nullopt;
  const auto d = child_->getDistanceToBaseline(b, true);
  if (!d) return std::nullopt;
  return *d + childOffset(child_).dy;
}

std::optional<double> RenderCardSurface::computeDryBaseline(const tk::BoxConstraints& c, tk::TextBaseline b) {
  if (!child_) return std::nullopt;
  const auto g = computeGeometry(c, [](tk::RenderBox& ch, const tk::BoxConstraints& cc) { return ch.getDryLayout(cc); });
  // These must be the same constraints computeGeometry gives the child, or the baseline would
  // belong to a different layout than the offset added to it.
  const tk::BoxConstraints inner = minimum_.enforce(c).deflate(padding_);
  const auto d = child_->getDryBaseline(childFills_ ? inner : inner.loosen(), b);
  if (!d) return std::nullopt;
  return *d + g.childOffset.dy;
}

bool RenderCardSurface::hitTest(tk::HitTestResult& r, tk::Offset p) {
  if (p.dx < 0 || p.dy < 0 || p.dx >= size.width || p.dy >= size.height) return false;
  // Entries already in the result belong to others; only those added from here on come from the
  // child.
  const size_t before = r.path().size();
  // The margin of the tap target counts as a hit on this surface but is not offered to the child.
  if (surfaceRect_.contains(p)) hitTestChildren(r, p);
  childClaimsPress_ = false;
  const auto& path = r.path();
  for (size_t i = before; i < path.size() && !childClaimsPress_; ++i) {
    tk::RenderObject* t = path[i].target;
    // A nested surface claims the press only when interactive. Other objects claim it when their
    // semantics offer a tap, which lets a button inside the child be pressed without pressing the
    // card around it.
    if (auto* card = dynamic_cast<RenderCardSurface*>(t)) {
      childClaimsPress_ = card->interactive();
    } else if (t && t->hasSemantics()) {
      tk::SemanticsConfiguration c;
      t->describeSemanticsConfiguration(c);
      childClaimsPress_ = c.actions.count(tk::SemanticsAction::tap) > 0;
    }
  }
  // Added after the scan, since an interactive surface would otherwise find itself in the path and
  // refuse its own presses. It also puts the child's entries ahead of this one.
  r.add(this);
  return true;
}

void RenderCardSurface::handleEvent(const tk::PointerEvent& e, const tk::HitTestEntry&) {
  if (e.type == tk::PointerEventType::down) {
    // Uses the answer of the latest hit test. Up and cancel are passed on regardless, so
    // onPointerEnd can arrive without a matching onPointerDown.
    if (!childClaimsPress_ && onPointerDown) onPointerDown(e);
  } else if (e.type == tk::PointerEventType::up || e.type == tk::PointerEventType::cancel) {
    if (onPointerEnd) onPointerEnd(e);
  }
}

void RenderCardSurface::setHovered(bool v) {
  if (v != hovered_) {
    hovered_ = v;
    if (hover_.a > 0) markNeedsPaint();
  }
  // The owner is told on every enter and exit, even when the hover colour is transparent and
  // nothing is repainted.
  if (onHover) onHover(v);
}

void RenderCardSurface::describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const {
  c.isSemanticBoundary = true;
  c.isButton = true;
  c.isEnabled = interactive_;
  c.isSelected = selected_;
  if (interactive_ && onActivate) {
    auto fn = onActivate;
    c.actions[tk::SemanticsAction::tap] = [fn] { fn(); };
  }
}

void RenderCardSurface::paint(tk::PaintingContext& ctx, tk::Offset offset) {
  const bool dark = brightness_ == Brightness::dark;
  // Drops the layer that this paint will not use, so that tintLayer() reports only the tint now
  // showing and neither handle keeps a stale layer after a change of brightness.
  if (!tints_ || !dark) tintFilter_.set(nullptr);
  if (!tints_ || dark) tintFade_.set(nullptr);
  if (!tints_) {
    paintSurface(ctx, offset);
    return;
  }
  const double p = pressValue();
  auto surface = [this](tk::PaintingContext& c, tk::Offset o) { paintSurface(c, o); };
  if (dark) {
    // Mixes each colour channel towards white by up to 20 percent and leaves alpha alone. At a
    // press of 0.5, x is 0.1 and a channel of 100 becomes 90 + 25.5 = 115.5.
    const double x = 0.2 * p;
    std::array<double, 20> m{1 - x, 0, 0, 0, 255 * x, 0, 1 - x, 0, 0, 255 * x, 0, 0, 1 - x, 0, 255 * x, 0, 0, 0, 1, 0};
    ctx.pushColorFilter(offset, tk::ColorFilter::fromMatrix(m), surface, &tintFilter_);
  } else {
    // In light mode a full press fades the surface, child included, to 0.75; half a press gives
    // 0.875.
    ctx.pushOpacity(offset, 1 - 0.25 * p, surface, &tintFade_);
  }
}

void RenderCardSurface::paintSurface(tk::PaintingContext& ctx, tk::Offset offset) {
  const tk::Rect rect = surfaceRect_.shift(offset);
  // Without a transition the look is complete, so the previous fill and side have no effect.
  const double t = transition_ ? transition_->value() : 1.0;
  Color colour = Color::lerp(previousFill_, fill_, t);
  // Hover and then ink are blended into one colour before painting, so the shape is filled once
  // and its smoothed edge is not drawn several times over.
  if (hovered_ && interactive_ && hover_.a > 0) colour = blendOver(hover_, colour);
  const double p = pressValue();
  if (p > 0 && look_ == PressLook::ink) colour = blendOver(inkColor_.withAlphaScaled(p), colour);
  if (shape_) {
    auto& canvas = ctx.canvas();
    if (colour.a > 0) shape_->paintInterior(canvas, rect, tk::Paint::fill(colour));
    if (sparkles_ && !sparkles_->isEmpty()) {
      // The clip holds sparkles inside the shape, and restoring the canvas before the border keeps
      // that clip from cutting into the stroke.
      canvas.save();
      canvas.clipPath(shape_->outerPath(rect), true);
      sparkles_->paint(canvas, rect, offset, inkColor_);
      canvas.restore();
    }
    const tk::BorderSide side = tk::BorderSide::lerp(previousSide_, side_, t);
    if (side.style != tk::BorderStyle::none && side.width > 0) {
      // Only an outlined border can take on a side; other shapes keep their fill and draw no
      // border.
      if (auto outlined = std::dynamic_pointer_cast<const tk::OutlinedBorder>(shape_)) outlined->withSide(side)->paint(canvas, rect);
    }
  } else if (colour.a > 0) {
    ctx.canvas().drawRect(rect, tk::Paint::fill(colour));
  }
  if (!child_) return;
  const tk::Offset at = offset + childOffset(child_);
  if (clipsChild_ && shape_) {
    // The path is built from the unshifted rectangle because the offset is passed separately. The
    // child is painted at `at`, which already includes that offset, so the callback ignores its
    // own argument.
    ctx.pushClipPath(needsCompositing(), offset, shape_->outerPath(surfaceRect_),
                     [this, at](tk::PaintingContext& c, tk::Offset) { c.paintChild(child_, at); }, tk::Clip::antiAlias, &childClip_);
  } else {
    // Releases the clip layer kept from an earlier paint once clipping is off.
    childClip_.set(nullptr);
    ctx.paintChild(child_, at);
  }
}

std::unique_ptr<tk::RenderObject> CardSurface::createRenderObject(tk::BuildContext& ctx) const {
  auto r = std::make_unique<RenderCardSurface>();
  // Creation uses the same setters as later updates. The new object is not attached yet, so the
  // animations are only stored here and are subscribed to in attach().
  updateRenderObject(ctx, *r);
  return r;
}

void CardSurface::updateRenderObject(tk::BuildContext&, tk::RenderObject& ro) const {
  auto& r = static_cast<RenderCardSurface&>(ro);
  r.setShape(shape);
  r.setFill(fill);
  r.setPreviousFill(previousFill);
  r.setSide(side);
  r.setPreviousSide(previousSide);
  r.setTransition(transition);
  r.setPressed(pressed);
  r.setHover(hover);
  r.setSparkles(sparkles);
  r.setInkColor(inkColor);
  r.setLook(look);
  r.setBrightness(brightness);
  r.setPadding(padding);
  r.setMinimum(minimum);
  r.setTapTarget(tapTarget);
  r.setInteractive(interactive);
  r.setSelected(selected);
  r.setChildFills(childFills);
  r.setClipsChild(clipsChild);
  if (r.onActivate.operator bool() != onActivate.operator bool()) r.markNeedsSemanticsUpdate();
  r.onActivate = onActivate;
  r.onPointerDown = onPointerDown;
  r.onPointerEnd = onPointerEnd;
  r.onHover = onHover;
}

}  // namespace tessel
