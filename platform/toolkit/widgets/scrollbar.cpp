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
namespace {
class ThumbPainter : public CustomPainter {
 public:
  ScrollMetrics m;
  Color color;
  double thickness, minLength, radius, mainMargin, crossMargin, opacity;
  bool vertical = true;
  Rect thumbRect(Size s) const {
    double track = (vertical ? s.height : s.width) - 2 * mainMargin;
    double total = std::max(1e-6, m.extentTotal());
    double len = std::clamp(track * m.viewportDimension / total, std::min(minLength, track), track);
    double range = std::max(1e-6, m.maxScrollExtent - m.minScrollExtent);
    double frac = std::clamp((m.pixels - m.minScrollExtent) / range, 0.0, 1.0);
    double start = mainMargin + (track - len) * frac;
    return vertical ? Rect::fromLTWH(s.width - thickness - crossMargin, start, thickness, len)
                    : Rect::fromLTWH(start, s.height - thickness - crossMargin, len, thickness);
  }
  void paint(Canvas& c, Size s) override {
    if (opacity <= 0 || m.maxScrollExtent <= m.minScrollExtent) return;
    c.drawRRect(RRect{thumbRect(s), BorderRadius::circular(radius)}, Paint::fill(color.withAlphaScaled(opacity)));
  }
  bool shouldRepaint(const CustomPainter& o) const override {
    auto& p = static_cast<const ThumbPainter&>(o);
    return p.m.pixels != m.pixels || p.opacity != opacity || p.m.maxScrollExtent != m.maxScrollExtent ||
           p.m.viewportDimension != m.viewportDimension || !(p.color == color);
  }
  std::optional<bool> hitTest(Offset) const override { return false; }
};

class RawScrollbarState : public TickerProviderState<RawScrollbar> {
 public:
  void initState() override {
    fade_ = std::make_unique<AnimationController>(this, ms(250));
    fade_->addListener([this] { if (mounted()) setState(); });
    if (view().controller) token_ = view().controller->addListener([this] { onScroll(); });
    if (view().thumbVisibility) fade_->setValue(1);
  }
  void dispose() override {
    if (view().controller) view().controller->removeListener(token_);
    fadeTimer_.cancel();
    fade_->dispose();
  }
  void onScroll() {
    // Shows at once, fades 1200 ms after the last scroll.
    fade_->setValue(1);
    fadeTimer_ = rt::Timer::once(1200, [this] {
      if (!view().thumbVisibility && !dragging_) fade_->reverse();
    });
    if (mounted()) setState();
  }
  ViewPtr build(BuildContext&) override {
    auto& v = view();
    auto p = std::make_shared<ThumbPainter>();
    if (v.controller && v.controller->hasClients()) p->m = v.controller->position().metrics();
    p->vertical = axisOf(p->m.axisDirection) == Axis::vertical;
    p->color = v.thumbColor;
    p->thickness = v.thickness;
    p->minLength = v.minThumbLength;
    p->radius = v.radius;
    p->mainMargin = v.mainAxisMargin;
    p->crossMargin = v.crossAxisMargin;
    p->opacity = fade_->value();
    painter_ = p;
    auto cp = mk<CustomPaint>(nullptr, v.child);
    cp->foregroundPainter = p;
    auto l = mk<Listener>(cp);
    l->behavior = HitTestBehavior::translucent;
    l->onPointerDown = [this](const PointerEvent& e) { onDown(e); };
    l->onPointerMove = [this](const PointerEvent& e) { onMove(e); };
    l->onPointerUp = [this](const PointerEvent&) { dragging_ = false; onScroll(); };
    return l;
  }
  void onDown(const PointerEvent& e) {
    auto& v = view();
    if (!v.controller || !v.controller->hasClients() || !painter_ || fade_->value() <= 0) return;
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    if (!box) return;
    Offset local = box->globalToLocal(e.position);
    Rect thumb = painter_->thumbRect(box->size);
    bool vertical = painter_->vertical;
    double crossPos = vertical ? local.dx : local.dy;
    double crossStart = vertical ? box->size.width - v.thickness - v.crossAxisMargin * 2 : box->size.height - v.thickness - v.crossAxisMargin * 2;
    if (crossPos < crossStart) return;  // not on the track
    auto& pos = v.controller->position();
    if (thumb.inflate(2).contains(local)) {
      dragging_ = true;
      dragStart_ = vertical ? local.dy : local.dx;
      dragPixels_ = pos.pixels();
      return;
    }
    // Track paging.
    double along = vertical ? local.dy : local.dx;
    double thumbStart = vertical ? thumb.top : thumb.left;
    double page = pos.viewportDimension() * 0.8;
    pos.jumpTo(std::clamp(pos.pixels() + (along < thumbStart ? -page : page), pos.minScrollExtent(), pos.maxScrollExtent()));
  }
  void onMove(const PointerEvent& e) {
    if (!dragging_) return;
    auto& v = view();
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    if (!box || !v.controller->hasClients()) return;
    Offset local = box->globalToLocal(e.position);
    bool vertical = painter_->vertical;
    double delta = (vertical ? local.dy : local.dx) - dragStart_;
    auto& pos = v.controller->position();
    double track = (vertical ? box->size.height : box->size.width) - 2 * v.mainAxisMargin;
    Rect thumb = painter_->thumbRect(box->size);
    double len = vertical ? thumb.height() : thumb.width();
    double range = pos.maxScrollExtent() - pos.minScrollExtent();
    double px = std::clamp(dragPixels_ + delta * range / std::max(1e-6, track - len), pos.minScrollExtent(), pos.maxScrollExtent());
    if (v.onThumbDrag) v.onThumbDrag(px);
    else pos.jumpTo(px);
  }

 private:
  std::unique_ptr<AnimationController> fade_;
  rt::Timer fadeTimer_;
  int token_ = 0;
  std::shared_ptr<ThumbPainter> painter_;
  bool dragging_ = false;
  double dragStart_ = 0, dragPixels_ = 0;
};
}  // namespace

std::unique_ptr<StateBase> RawScrollbar::createState() const { return std::make_unique<RawScrollbarState>(); }

}  // namespace tk
