/*
 * Draws a scrollbar thumb over a child and turns presses on it into scrolling. Each build fills a
 * fresh painter with the controller's metrics and the view's style, and the state keeps that
 * painter so that pointer handling measures the thumb with the same geometry that paints it.
 * Notifications from the controller show the bar and start the delay before it fades. A press on
 * the thumb records where the drag began, which the moves after it rely on; a press elsewhere on
 * the strip pages the content.
 */
#include "platform/toolkit/widgets/scrollbar.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/runtime/runtime.h"
#include <algorithm>
#include <memory>
#include <optional>

namespace tk {

// Paints the thumb from the metrics; hit tests nothing (the state does).
class ThumbPainter : public CustomPainter {
 public:
  ScrollMetrics m;
  Color color;
  double thickness, minLength, radius, mainMargin, crossMargin, opacity, leadingInset = 0, trailingInset = 0;
  bool vertical = true, continuous = false;
  // A view whose axis points up or left has its start at the far end of the track.
  bool reversed() const { return m.axisDirection == AxisDirection::up || m.axisDirection == AxisDirection::left; }
  double insets() const { return leadingInset + trailingInset; }
  // A box shorter than its margins and insets gives a track of 0, not a negative length.
  double trackOf(Size s) const { return std::max(0.0, (vertical ? s.height : s.width) - 2 * mainMargin - insets()); }
  Rect thumbRect(Size s) const {
    double track = trackOf(s);
    // The share of the content in view, the insets counted out of both.
    double content = m.extentTotal() - insets();
    // With insets of 100 in all, a viewport of 600 and a total extent of 2100, the share is 500 /
    // 2000 = 0.25.
    double share = content > 0 ? std::clamp((m.viewportDimension - insets()) / content, 0.0, 1.0) : 0;
    // The lower bound is itself capped at the track, since std::clamp needs its low end no higher
    // than its high end: a track of 30 with a minimum of 48 gives a thumb of 30.
    double len = std::clamp(track * share, std::min(minLength, track), track);
    // The floor keeps the division below defined when the content has no range to scroll.
    double range = std::max(1e-6, m.maxScrollExtent - m.minScrollExtent);
    // While overscrolled, the fraction stays at 0 or 1, so the thumb rests at the end of its
    // track.
    double frac = std::clamp((m.pixels - m.minScrollExtent) / range, 0.0, 1.0);
    if (reversed()) frac = 1 - frac;
    // The thumb's start travels over the track less its own length: a track of 400 and a thumb of
    // 100 at fraction 0.5 put it 150 past the leading inset and margin.
    double start = leadingInset + mainMargin + (track - len) * frac;
    return vertical ? Rect::fromLTWH(s.width - thickness - crossMargin, start, thickness, len)
                    : Rect::fromLTWH(start, s.height - thickness - crossMargin, len, thickness);
  }
  void paint(Canvas& c, Size s) override {
    if (opacity <= 0 || m.maxScrollExtent <= m.minScrollExtent) return;
    const Paint paint = Paint::fill(color.withAlphaScaled(opacity));
    if (continuous) c.drawRSuperellipse(RSuperellipse::fromRectRadius(thumbRect(s), radius), paint);
    else c.drawRRect(RRect{thumbRect(s), BorderRadius::circular(radius)}, paint);
  }
  bool shouldRepaint(const CustomPainter& o) const override {
    auto& p = static_cast<const ThumbPainter&>(o);
    return p.m.pixels != m.pixels || p.opacity != opacity || p.m.maxScrollExtent != m.maxScrollExtent ||
           p.m.viewportDimension != m.viewportDimension || !(p.color == color);
  }
  std::optional<bool> hitTest(Offset) const override { return false; }
};

std::unique_ptr<StateBase> RawScrollbar::createState() const { return std::make_unique<RawScrollbarState>(); }

RawScrollbarState::RawScrollbarState() = default;
RawScrollbarState::~RawScrollbarState() = default;

void RawScrollbarState::initState() {
  fade_ = std::make_unique<AnimationController>(this, ms(view().fadeDurationMs));
  fade_->addListener([this] { if (mounted()) setState(); });
  if (view().controller) token_ = view().controller->addListener([this] { onScroll(); });
  if (view().thumbVisibility) fade_->setValue(1);
}

void RawScrollbarState::didUpdateView(const View& old) {
  const auto& was = static_cast<const RawScrollbar&>(old);
  const RawScrollbar& v = view();
  // Set before the early return, so a new duration takes effect even when the visibility setting
  // is unchanged.
  fade_->duration = ms(v.fadeDurationMs);
  if (was.thumbVisibility == v.thumbVisibility) return;
  if (v.thumbVisibility) {
    fadeTimer_.cancel();
    fade_->forward();
  } else {
    fadeLater();
  }
}

void RawScrollbarState::dispose() {
  // The scroll listener and the timer both drive the fade controller, so they are stopped before
  // it is disposed.
  if (view().controller) view().controller->removeListener(token_);
  fadeTimer_.cancel();
  fade_->dispose();
}

void RawScrollbarState::onScroll() {
  // Shows at once, fades after the delay from the last scroll.
  fade_->setValue(1);
  fadeLater();
  if (mounted()) setState();
}

void RawScrollbarState::fadeLater() {
  fadeTimer_ = rt::Timer::once(view().fadeDelayMs, [this] {
    // Checked when the timer fires, not when it starts: a drag begun during the delay keeps the
    // bar shown, and the release starts a new delay through onScroll().
    if (!view().thumbVisibility && !dragging_) fade_->reverse();
  });
}

// Null when the render object is absent or not a box; callers check for it before converting
// coordinates.
RenderBox* RawScrollbarState::box() const { return dynamic_cast<RenderBox*>(const_cast<RawScrollbarState*>(this)->context().findRenderObject()); }

std::optional<Axis> RawScrollbarState::axis() const {
  auto* c = view().controller;
  if (!c || !c->hasClients()) return std::nullopt;
  return axisOf(c->position().axisDirection);
}

ViewPtr RawScrollbarState::build(BuildContext&) {
  auto& v = view();
  auto p = std::make_shared<ThumbPainter>();
  // Without an attached position the painter keeps its default metrics.
  if (v.controller && v.controller->hasClients()) p->m = v.controller->position().metrics();
  p->vertical = axisOf(p->m.axisDirection) == Axis::vertical;
  p->color = v.thumbColor;
  p->thickness = v.thickness;
  p->minLength = v.minThumbLength;
  p->radius = v.radius;
  p->mainMargin = v.mainAxisMargin;
  p->leadingInset = v.leadingInset;
  p->trailingInset = v.trailingInset;
  p->continuous = v.continuousCorners;
  p->crossMargin = v.crossAxisMargin;
  p->opacity = fade_->value();
  painter_ = p;
  auto cp = mk<CustomPaint>(nullptr, v.child);
  cp->foregroundPainter = p;
  auto l = mk<Listener>(cp);
  l->behavior = HitTestBehavior::translucent;
  l->onPointerDown = [this](const PointerEvent& e) { onDown(e); };
  l->onPointerMove = [this](const PointerEvent& e) {
    if (!dragging_) return;
    velocity_.addPosition(e.timeStamp, e.position);
    if (RenderBox* b = box()) handleThumbPressUpdate(b->globalToLocal(e.position));
  };
  l->onPointerUp = [this](const PointerEvent& e) {
    if (dragging_) {
      velocity_.addPosition(e.timeStamp, e.position);
      RenderBox* b = box();
      Offset local = b ? b->globalToLocal(e.position) : Offset{};
      handleThumbPressEnd(local, velocity_.velocity());
      dragging_ = false;
    }
    onScroll();
  };
  l->onPointerCancel = [this](const PointerEvent&) { dragging_ = false; };
  l->onPointerHover = [this](const PointerEvent& e) { handleHover(e); };
  return l;
}

// The band along the far edge that takes the pointer, running the whole length of the box. It is
// empty while the bar is fully faded, so an invisible bar catches no presses.
std::optional<Rect> RawScrollbarState::trackStrip(PointerDeviceKind kind, bool forHover) const {
  auto& v = view();
  RenderBox* b = box();
  if (!b || !painter_ || !axis() || fade_->value() <= 0) return std::nullopt;
  bool vertical = painter_->vertical;
  double strip = v.thickness + v.crossAxisMargin * 2;
  // Fingers and pens get a target of a comfortable size.
  bool precise = kind == PointerDeviceKind::mouse || kind == PointerDeviceKind::trackpad;
  // A thickness of 6 with margins of 2 makes a strip of 10; a finger gets 48 instead, while
  // hovering keeps the 10.
  if (!forHover && !precise) strip = std::max(strip, 48.0);
  Size s = b->size;
  return vertical ? Rect::fromLTWH(s.width - strip, 0, strip, s.height) : Rect::fromLTWH(0, s.height - strip, s.width, strip);
}

bool RawScrollbarState::isPointerOverScrollbar(Offset global, PointerDeviceKind kind, bool forHover) const {
  auto strip = trackStrip(kind, forHover);
  // A strip exists only when box() is not null, so the dereference needs no check of its own.
  return strip && strip->contains(box()->globalToLocal(global));
}

bool RawScrollbarState::isPointerOverThumb(Offset global, PointerDeviceKind kind) const {
  auto strip = trackStrip(kind, false);
  if (!strip) return false;
  Offset local = box()->globalToLocal(global);
  Rect thumb = painter_->thumbRect(box()->size);
  bool vertical = painter_->vertical;
  // The thumb's stretch of the strip.
  Rect r = vertical ? Rect{strip->left, thumb.top, strip->right, thumb.bottom} : Rect{thumb.left, strip->top, thumb.right, strip->bottom};
  // Across the axis the thumb counts as wide as the strip, and 2 pixels of slack are added on
  // every side.
  return r.inflate(2).contains(local);
}

void RawScrollbarState::onDown(const PointerEvent& e) {
  auto& v = view();
  if (!v.controller || !v.controller->hasClients() || !painter_ || fade_->value() <= 0) return;
  RenderBox* b = box();
  if (!b || !isPointerOverScrollbar(e.position, e.kind)) return;
  Offset local = b->globalToLocal(e.position);
  if (isPointerOverThumb(e.position, e.kind)) {
    dragging_ = true;
    velocity_ = VelocityTracker(e.kind);
    velocity_.addPosition(e.timeStamp, e.position);
    handleThumbPressStart(local);
    return;
  }
  // Track paging.
  auto& pos = v.controller->position();
  Rect thumb = painter_->thumbRect(b->size);
  bool vertical = painter_->vertical;
  double along = vertical ? local.dy : local.dx;
  double thumbStart = vertical ? thumb.top : thumb.left;
  // A page is 80% of the viewport, so some of the old content stays in view: 400 pixels for a
  // viewport of 500.
  double page = pos.viewportDimension() * 0.8;
  // On a reversed axis the space before the thumb leads towards the end of the content, so the
  // step changes sign.
  if (painter_->reversed()) page = -page;
  pos.jumpTo(std::clamp(pos.pixels() + (along < thumbStart ? -page : page), pos.minScrollExtent(), pos.maxScrollExtent()));
}

// Keeps the pointer's place along the track and the scroll offset at the press; each update
// measures from this pair.
void RawScrollbarState::handleThumbPressStart(Offset local) {
  dragStart_ = painter_->vertical ? local.dy : local.dx;
  dragPixels_ = view().controller->position().pixels();
}

void RawScrollbarState::handleThumbPressUpdate(Offset local) {
  auto& v = view();
  RenderBox* b = box();
  if (!b || !v.controller->hasClients()) return;
  bool vertical = painter_->vertical;
  // Measured from the press, not from the last move, so travel past an end does not accumulate:
  // the thumb lines up with the pointer again once it comes back.
  double delta = (vertical ? local.dy : local.dx) - dragStart_;
  if (painter_->reversed()) delta = -delta;
  auto& pos = v.controller->position();
  double track = painter_->trackOf(b->size);
  Rect thumb = painter_->thumbRect(b->size);
  double len = vertical ? thumb.height() : thumb.width();
  double range = pos.maxScrollExtent() - pos.minScrollExtent();
  // Scales thumb travel to content travel. With a range of 900, a track of 400 and a thumb of 100,
  // moving 30 pixels scrolls 30 * 900 / 300 = 90. The floor covers a thumb that fills its track.
  double px = std::clamp(dragPixels_ + delta * range / std::max(1e-6, track - len), pos.minScrollExtent(), pos.maxScrollExtent());
  // A view with onThumbDrag receives the offset in place of the position being moved here, and for
  // the same reason its release starts no fling.
  if (v.onThumbDrag) v.onThumbDrag(px);
  else pos.jumpTo(px);
}

void RawScrollbarState::handleThumbPressEnd(Offset, Offset velocity) {
  auto& v = view();
  RenderBox* b = box();
  if (!b || !v.controller->hasClients() || v.onThumbDrag) return;
  bool vertical = painter_->vertical;
  double along = vertical ? velocity.dy : velocity.dx;
  // A thumb let go at rest leaves the position where the last update put it.
  if (along == 0) return;
  if (painter_->reversed()) along = -along;
  auto& pos = v.controller->position();
  double track = painter_->trackOf(b->size);
  Rect thumb = painter_->thumbRect(b->size);
  double len = vertical ? thumb.height() : thumb.width();
  // The same ratio as in dragging: with a range of 900 and 300 pixels of free track, a thumb
  // moving at 200 pixels per second flings the content at 600.
  double range = pos.maxScrollExtent() - pos.minScrollExtent();
  // The thumb's speed in content pixels per second.
  pos.goBallistic(along * range / std::max(1e-6, track - len));
}

}  // namespace tk
