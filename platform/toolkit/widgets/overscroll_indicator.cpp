/*
 * Turns a scroll position's overscroll into a visual effect at the edge being pulled. A shared
 * base state listens to the position and keeps two values: which end is pulled and an animated
 * amount from 0 to 1. Each overscroll raises the amount, and the end of scrolling animates it back
 * to 0. The two derived states rebuild on each change of the amount, one scaling the content and
 * the other painting an ellipse over it.
 */
#include "platform/toolkit/widgets/overscroll_indicator.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace tk {
namespace {

constexpr Duration kRecede = ms(400);
constexpr double kMaxStretch = 0.05;
constexpr double kGlowOpacity = 0.5;

// The screen edge a pull past the leading (before the start) or trailing end shows at, as an
// alignment in the box.
Alignment edgeOf(AxisDirection d, bool leading) {
  // Reversed directions swap the ends: with `up` the content starts at the bottom, so a leading
  // pull shows there.
  switch (d) {
    case AxisDirection::down: return leading ? Alignment::topCenter() : Alignment::bottomCenter();
    case AxisDirection::up: return leading ? Alignment::bottomCenter() : Alignment::topCenter();
    case AxisDirection::right: return leading ? Alignment::centerLeft() : Alignment::centerRight();
    case AxisDirection::left: return leading ? Alignment::centerRight() : Alignment::centerLeft();
  }
  return Alignment::topCenter();
}

// Follows the position's overscroll: the pull grows by each overscroll over the viewport's length
// (up to 1) at the edge it happens, and recedes once the scrolling stops.
template <class V>
class OverscrollState : public TickerProviderState<V> {
 public:
  void initState() override {
    // Must exist before attach, whose listeners use it.
    amount_ = std::make_unique<AnimationController>(this, kRecede);
    attach(this->view().position);
  }
  void didUpdateView(const View& old) override {
    ScrollPosition* was = static_cast<const V&>(old).position;
    if (was == this->view().position) return;
    // The tokens belong to the old position, so they are released there before attach overwrites
    // them.
    detach(was);
    attach(this->view().position);
  }
  void dispose() override {
    // Listeners go first, so that no callback reaches a disposed controller.
    detach(this->view().position);
    amount_->dispose();
  }

 protected:
  bool leading_ = true;
  std::unique_ptr<AnimationController> amount_;

 private:
  void attach(ScrollPosition* p) {
    if (!p) return;
    overscrollToken_ = p->addOverscrollListener([this, p](double over) { pulled(*p, over); });
    scrollingToken_ = p->isScrollingNotifier.addListener([this, p] {
      // Recedes from wherever the pull had got to; with nothing pulled no animation is started.
      if (!p->isScrollingNotifier.value() && amount_->value() > 0) amount_->animateTo(0, kRecede, curves::easeOut);
    });
  }
  void detach(ScrollPosition* p) {
    if (!p) return;
    p->removeOverscrollListener(overscrollToken_);
    p->isScrollingNotifier.removeListener(scrollingToken_);
  }
  // A negative `over` is a pull past the start. In a viewport of 800, two overscrolls of -40 bring
  // the amount to 0.05 and then 0.1. A following +80 switches to the trailing end and starts from
  // 0 there, giving 0.1 again.
  void pulled(const ScrollPosition& p, double over) {
    const bool leading = over < 0;
    const double before = leading == leading_ ? amount_->value() : 0;
    leading_ = leading;
    // A recede still running would otherwise overwrite the new value on its next tick.
    amount_->stop();
    // The divisor is at least 1, so a viewport with no length yet does not divide by zero.
    amount_->setValue(std::min(1.0, before + std::abs(over) / std::max(1.0, p.viewportDimension())));
  }
  int overscrollToken_ = 0, scrollingToken_ = 0;
};

class StretchState : public OverscrollState<StretchingOverscrollIndicator> {
 public:
  ViewPtr build(BuildContext&) override {
    return mk<ListenableBuilder>(amount_.get(), [this](BuildContext&, const ViewPtr& child) -> ViewPtr {
      // At an amount of 0.5 the scale is 1.025, so content 800 long is drawn 820 long.
      const double s = 1 + kMaxStretch * amount_->value();
      if (s == 1) return child;
      const bool vertical = axisOf(view().axisDirection) == Axis::vertical;
      auto t = mk<Transform>(vertical ? Matrix4::scale(1, s) : Matrix4::scale(s, 1), child);
      // Scaling about the pulled edge keeps that edge in place; the excess runs out at the
      // opposite end, where the clip cuts it off.
      t->alignment = edgeOf(view().axisDirection, leading_);
      return ClipRect(t);
    }, view().child);
  }
};

class GlowPainter : public CustomPainter {
 public:
  GlowPainter(Alignment edge, double amount, Color color) : edge(edge), amount(amount), color(color) {}
  Alignment edge;
  double amount;
  Color color;
  void paint(Canvas& c, Size size) override {
    if (amount <= 0) return;
    // Relies on edgeOf giving centred alignments: x is 0 for the top and bottom edges and nonzero
    // for the sides.
    const bool vertical = edge.x == 0;
    // A flat cap of the ellipse over the edge, as deep as a fifth of the length at most.
    const double across = vertical ? size.width : size.height, along = vertical ? size.height : size.width;
    // In a box 300 wide and 1000 high, the depth is min(200, 120) times the amount, so 60 at half
    // pull. At the top edge the oval then spans y from -60 to 60 and x from -75 to 375, and the
    // clip leaves its lower half.
    const double depth = std::min(along * 0.2, across * 0.4) * amount;
    Rect oval;
    if (vertical) {
      const double top = edge.y < 0 ? -depth : size.height - depth;
      oval = Rect::fromLTWH(-across * 0.25, top, across * 1.5, 2 * depth);
    } else {
      const double left = edge.x < 0 ? -depth : size.width - depth;
      oval = Rect::fromLTWH(left, -across * 0.25, 2 * depth, across * 1.5);
    }
    c.save();
    c.clipRect(Rect::fromLTWH(0, 0, size.width, size.height));
    // Opacity grows with the amount as the depth does, up to half the colour's own.
    c.drawOval(oval, Paint::fill(color.withOpacity(color.a * kGlowOpacity * amount)));
    c.restore();
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    auto* o = dynamic_cast<const GlowPainter*>(&old);
    return !o || !(o->edge == edge) || o->amount != amount || !(o->color == color);
  }
};

class GlowState : public OverscrollState<GlowingOverscrollIndicator> {
 public:
  ViewPtr build(BuildContext&) override {
    return mk<ListenableBuilder>(amount_.get(), [this](BuildContext&, const ViewPtr& child) -> ViewPtr {
      const auto& v = view();
      // A switched-off end gets an amount of 0, which paints nothing while the view tree keeps its
      // shape.
      const bool shown = leading_ ? v.showLeading : v.showTrailing;
      auto paint = mk<CustomPaint>(nullptr, child);
      paint->foregroundPainter = std::make_shared<GlowPainter>(edgeOf(v.axisDirection, leading_), shown ? amount_->value() : 0, v.color);
      return paint;
    }, view().child);
  }
};

}  // namespace

std::unique_ptr<StateBase> StretchingOverscrollIndicator::createState() const { return std::make_unique<StretchState>(); }
std::unique_ptr<StateBase> GlowingOverscrollIndicator::createState() const { return std::make_unique<GlowState>(); }

}  // namespace tk
