/*
 * Draws a slider and turns taps, horizontal drags, arrow keys and semantics actions into values
 * between the view's minimum and maximum. Positions travel as a normalized number, 0 at the
 * minimum and 1 at the maximum, and are mirrored for right-to-left only where they meet x
 * coordinates. The state keeps no shown value of its own: it reports a snapped value through
 * onChanged, and the thumb moves when the owner rebuilds the view with it. Pointer gestures run
 * through start, set and end, which share a pending value and the activation animation, while keys
 * and semantics actions take a single step through adjust.
 */
#include "tessel_ui/controls/slider.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/text_span.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/focusable_action_detector.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shortcuts.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include <algorithm>
#include <cmath>

namespace tessel {

namespace slider {
// With width 204 and inset 2 the track is 200 long, so x = 52 gives 0.25, or 0.75 right to left.
// The result is not clamped: a finger dragged past an end gives less than 0 or more than 1, which
// snapped() cuts off. A width with no room between the insets gives 0 in both directions.
double normalizedAt(double x, double width, double inset, bool rightToLeft) {
  double a = width - 2 * inset;
  if (a <= 0) return 0;
  double n = (x - inset) / a;
  return rightToLeft ? 1 - n : n;
}

// Clamps first, then rounds to the nearest division: for 0 to 50 with 4 divisions, n = 0.6 becomes
// 2.4, rounds to 2 and gives 25. Without a positive number of divisions the value stays
// continuous.
double snapped(double n, double min, double max, std::optional<int> divisions) {
  n = std::clamp(n, 0.0, 1.0);
  if (divisions && *divisions > 0) n = std::round(n * *divisions) / *divisions;
  return min + n * (max - min);
}

QString percentText(double normalized) { return QString::number(int(std::lround(normalized * 100))) + "%"; }
}  // namespace slider

namespace {
using ColorExtension::opacity12;
using ColorExtension::opacity38;

tk::RSuperellipse bar(double left, double right, double top, double bottom, double leftRadius, double rightRadius) {
  tk::Radius l = tk::Radius::circular(leftRadius), r = tk::Radius::circular(rightRadius);
  return {tk::Rect{left, top, right, bottom}, tk::BorderRadius{l, r, r, l}};
}

tk::Paint fill(Color c) {
  tk::Paint p;
  p.color = c;
  return p;
}

struct AdjustIntent : tk::Intent {
  explicit AdjustIntent(int d) : direction(d) {}
  int direction;
};

// The height leaves room for the 44 px thumb of the gapped shape.
double heightOf(const SliderShape& s) { return s.isGapped() ? 44 : 28; }
// Pointer mapping and the bubble use this inset, while GappedSliderShape::paint has the same 2 px
// written into its own arithmetic. Change them together, or the thumb no longer stands under the
// finger.
double insetOf(const SliderShape& s) { return s.isGapped() ? 2 : 14; }
}  // namespace

void GappedSliderShape::paint(tk::Canvas& c, tk::Size size, std::optional<int> divisions, bool enabled,
                              tk::TextDirection dir, double a, double n) const {
  const ColorScheme& s = *scheme;
  bool rtl = dir == tk::TextDirection::rtl;
  Color active = enabled ? s.primary : opacity38(s.onSurface);
  Color inactive = enabled ? s.secondaryContainer : opacity12(s.onSurface);
  Color tickActive = enabled ? s.onPrimary : s.inverseOnSurface;
  Color tickInactive = enabled ? s.onSecondaryContainer : s.onSurface;
  double w = size.width, h = size.height;
  double top = (h - 16) / 2, bottom = top + 16;
  double u = w - 4;
  double x = (rtl ? 1 - n : n) * u + 2;
  // The thumb narrows from 4 px at rest to 2 px when fully active; the bars follow it, so the gap
  // on each side stays 6 px.
  double t = 4 - 2 * a, half = t / 2;
  double leftEnd = x - half - 6, rightStart = x + half + 6;
  // The active part is the one before the thumb in reading order.
  if (leftEnd > 0) c.drawRSuperellipse(bar(0, leftEnd, top, bottom, 8, 2), fill(rtl ? inactive : active));
  // Near an end the thumb and its gap can take up all the room on one side; a bar without width is
  // left out.
  if (w - rightStart > 0) c.drawRSuperellipse(bar(rightStart, w, top, bottom, 2, 8), fill(rtl ? active : inactive));
  if (divisions && *divisions > 0) {
    int d = *divisions;
    // Both ends get a dot, so d divisions draw up to d + 1 of them. Their positions are symmetric,
    // so right-to-left changes only their colours.
    for (int i = 0; i <= d; ++i) {
      double xi = double(i) / d * u + 2;
      // The 8 is the 6 px gap plus the dot's 2 px radius: a dot that would reach into the gap or
      // under the thumb is skipped.
      if (xi > x - half - 8 && xi < x + half + 8) continue;
      bool before = xi < x;
      bool onActive = rtl ? !before : before;
      c.drawCircle({xi, h / 2}, 2, fill(onActive ? tickActive : tickInactive));
    }
  }
  c.drawRSuperellipse(tk::RSuperellipse::fromRectRadius(tk::Rect::fromLTWH(x - half, h / 2 - 22, t, 44), 1000),
                      fill(active));
}

namespace {

class SliderPainter : public tk::CustomPainter {
 public:
  SliderShapePtr shape;
  double normalized = 0;
  bool enabled = true;
  std::optional<int> divisions;
  tk::TextDirection dir = tk::TextDirection::ltr;
  std::optional<QString> label;
  tk::TextStyle labelStyle;
  Color bubble;
  tk::TextScaler scaler;
  tk::AnimationController* activation = nullptr;

  void paint(tk::Canvas& c, tk::Size size) override {
    double a = activation ? activation->value() : 0;
    shape->paint(c, size, divisions, enabled, dir, a, normalized);
    // At activation 0 the bubble would be scaled to nothing, so the text is not even laid out.
    if (!label || a == 0) return;
    tk::TextPainter tp(tk::TextSpan{*label, labelStyle}, tk::TextAlign::start, dir);
    tp.setTextScaler(scaler);
    tp.layout();
    double inset = insetOf(*shape);
    double n = dir == tk::TextDirection::rtl ? 1 - normalized : normalized;
    double x = inset + (size.width - 2 * inset) * n;
    double width = tp.width() + 16;
    // Negative y lies above the slider's own box: the bubble spans 10 to 42 px over its top edge,
    // so an ancestor that clips there cuts it off.
    tk::Rect r{x - width / 2, -42, x + width / 2, -10};
    c.save();
    // These three steps scale about the point (x, -10), so the bubble grows out of the middle of
    // its bottom edge, straight above the thumb.
    c.translate(x, -10);
    c.scale(a, a);
    c.translate(-x, 10);
    c.drawRSuperellipse(tk::RSuperellipse::fromRectRadius(r, 16), fill(bubble));
    tp.paint(c, {r.left + 8, r.center().dy - tp.height() / 2});
    c.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& o) const override {
    auto* p = dynamic_cast<const SliderPainter*>(&o);
    if (!p) return true;
    // A gapped shape is compared by identity, so one made anew for a build repaints even when its
    // colours are equal.
    bool sameShape = shape->isGapped() ? shape == p->shape : shape->equals(*p->shape);
    return !sameShape || normalized != p->normalized || enabled != p->enabled || divisions != p->divisions ||
           dir != p->dir || label != p->label || !(labelStyle == p->labelStyle) || !(bubble == p->bubble);
  }
};

class SliderState : public tk::TickerProviderState<Slider> {
 public:
  void initState() override {
    // The bubble scales in over 100 ms also under reduced motion.
    activation_ = std::make_unique<tk::AnimationController>(this, tk::ms(100), 0, 1, std::nullopt, tk::AnimationBehavior::preserve);
  }
  void dispose() override { activation_.reset(); }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const Slider& v = view();
    auto theme = Theme::of(ctx);
    const ColorScheme& scheme = *theme->colorScheme();
    SliderShapePtr shape = v.shape ? v.shape : std::make_shared<GappedSliderShape>(theme->colorScheme());
    bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    // A slider without onChanged is disabled: it gets no gestures, click cursor or semantics
    // actions.
    bool enabled = bool(v.onChanged);
    double n = normalized();
    double height = heightOf(*shape), inset = insetOf(*shape);

    auto painter = std::make_shared<SliderPainter>();
    painter->shape = shape;
    painter->normalized = n;
    painter->enabled = enabled;
    painter->divisions = v.divisions;
    painter->dir = rtl ? tk::TextDirection::rtl : tk::TextDirection::ltr;
    if (v.divisions) painter->label = v.label;
    painter->labelStyle = AppTextStyles::of(ctx, AppTextStyle::subheadline, true);
    painter->labelStyle.color = scheme.inverseOnSurface;
    painter->bubble = scheme.inverseSurface;
    painter->scaler = tk::MediaQuery::textScalerOf(ctx);
    painter->activation = activation_.get();
    // The painter listens to the animation directly, so the thumb and bubble animate without a
    // rebuild.
    painter->repaint = activation_.get();

    // The width is known only at layout, and the gesture callbacks need it to turn a pointer's x
    // into a position.
    tk::ViewPtr body = tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn(
        [this, painter, inset, rtl, enabled](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
          double width = c.maxWidth;
          // Its own layer: the activation repaints only the slider's picture.
          tk::ViewPtr paint =
              tk::mk<tk::RepaintBoundary>(tk::mk<tk::CustomPaint>(painter, tk::ViewPtr{}, tk::Size{width, c.maxHeight}));
          if (!enabled) return paint;
          auto at = [width, inset, rtl](tk::Offset p) { return slider::normalizedAt(p.dx, width, inset, rtl); };
          auto g = tk::mk<tk::GestureDetector>(paint);
          g->behavior = tk::HitTestBehavior::opaque;
          g->onTapDown = [this, at](const tk::TapDownDetails& d) { start(at(d.localPosition)); };
          g->onTapUp = [this](const tk::TapUpDetails&) { end(); };
          // A tap that turns into a drag ends at its cancel and again at the drag's end; a press
          // lost to a scroll ends at its cancel.
          g->onTapCancel = [this] { end(); };
          g->onHorizontalDragStart = [this, at](const tk::DragStartDetails& d) { start(at(d.localPosition)); };
          g->onHorizontalDragUpdate = [this, at](const tk::DragUpdateDetails& d) { set(at(d.localPosition)); };
          g->onHorizontalDragEnd = [this](const tk::DragEndDetails&) { end(); };
          g->onHorizontalDragCancel = [this] { end(); };
          return g;
        }));
    body = tk::mk<tk::SizedBox>(-1, height, body);

    auto focus = tk::mk<tk::FocusableActionDetector>(body);
    focus->enabled = enabled;
    // The right key raises the value left to right and lowers it right to left, so the thumb moves
    // the way the arrow points.
    int right = rtl ? -1 : 1;
    focus->shortcuts = {{tk::SingleActivator{Qt::Key_Right}, std::make_shared<AdjustIntent>(right)},
                        {tk::SingleActivator{Qt::Key_Left}, std::make_shared<AdjustIntent>(-right)}};
    focus->actions = {tk::action<AdjustIntent>([this](const AdjustIntent& i) { adjust(i.direction); })};
    tk::ViewPtr out = focus;
    if (enabled) {
      auto m = tk::mk<tk::MouseRegion>(out);
      m->cursor = tk::MouseCursor::click;
      out = m;
    }

    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    sc.isSlider = true;
    sc.isEnabled = enabled;
    // Must stay the same step as in adjust(), so that the announced next values match what the
    // actions do.
    int d = v.divisions.value_or(10);
    sc.value = slider::percentText(n);
    sc.increasedValue = slider::percentText(std::clamp(n + 1.0 / d, 0.0, 1.0));
    sc.decreasedValue = slider::percentText(std::clamp(n - 1.0 / d, 0.0, 1.0));
    if (enabled) {
      sc.actions[tk::SemanticsAction::increase] = [this] { adjust(1); };
      sc.actions[tk::SemanticsAction::decrease] = [this] { adjust(-1); };
    }
    return tk::mk<tk::Semantics>(sc, out);
  }

 private:
  // An empty range counts as 0 instead of dividing by zero, and a value outside the range is shown
  // at the nearer end.
  double normalized() const {
    const Slider& v = view();
    double range = v.max - v.min;
    return range == 0 ? 0 : std::clamp((v.value - v.min) / range, 0.0, 1.0);
  }
  void set(double n) {
    const Slider& v = view();
    double value = slider::snapped(n, v.min, v.max, v.divisions);
    // Stored even when the value equals the view's, so a press that changes nothing still reaches
    // onChangeEnd.
    pending_ = value;
    if (value != v.value && v.onChanged) v.onChanged(value);
  }
  void start(double n) {
    activation_->forward();
    set(n);
  }
  // Can run more than once for one touch. Clearing the pending value before the callback means a
  // further call without a new set() only reverses the animation.
  void end() {
    activation_->reverse();
    if (!pending_) return;
    double value = *pending_;
    pending_.reset();
    if (view().onChangeEnd) view().onChangeEnd(value);
  }
  // For 0 to 50 with 4 divisions, a step up from 25 goes from 0.5 to 0.75 and reports 37.5. At
  // either end the clamped value equals the current one and nothing is reported. A step is a
  // complete change, so onChangeEnd follows at once, without the bubble or the pending value.
  void adjust(int direction) {
    const Slider& v = view();
    if (!v.onChanged) return;
    double step = 1.0 / v.divisions.value_or(10);
    double value = slider::snapped(normalized() + step * direction, v.min, v.max, v.divisions);
    if (value == v.value) return;
    v.onChanged(value);
    if (v.onChangeEnd) v.onChangeEnd(value);
  }
  std::unique_ptr<tk::AnimationController> activation_;
  // The last value of the running gesture that onChangeEnd has not yet received; empty between
  // gestures.
  std::optional<double> pending_;
};
}  // namespace

std::unique_ptr<tk::StateBase> Slider::createState() const { return std::make_unique<SliderState>(); }

}  // namespace tessel
