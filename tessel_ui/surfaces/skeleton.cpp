/*
 * Draws placeholder bars, entrance effects, separators and boxes that animate from one child to
 * the next. The pill is the one stateful view: it owns an animation controller whose phase comes
 * from a process-wide clock. The entrance and the veil own no controller; they listen to the
 * caller's animation and leave their child as built while it runs. Both switching boxes hand
 * timing and curves to an AnimatedSwitcher and share one layout function.
 */
#include "tessel_ui/surfaces/skeleton.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/animated_switcher.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/opacity.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/theme.h"

#include <cmath>

#include <QDateTime>

namespace tessel {

// The cosine starts at its peak: 0 ms gives 1, 400 ms gives 0.75, 800 ms gives 0.5, and 1600 ms is
// back at 1. The state's build repeats this formula with the controller's value as the fraction,
// so the two must change together.
double SkeletonPill::opacityAt(qint64 ms) { return 0.75 + 0.25 * std::cos(2 * M_PI * double(ms % 1600) / 1600); }

namespace {

// Milliseconds since the Unix epoch, read once and carried on by the monotonic clock, so that
// every pill of the process pulses in phase with the wall clock and with the others.
qint64 wallClockMs() {
  // Set on the first call and then fixed, so a later change of the system clock can't make the
  // phase jump.
  static const qint64 offset = QDateTime::currentMSecsSinceEpoch() - qint64(rt::Clock::now());
  return offset + qint64(rt::Clock::now());
}

class SkeletonPillState : public tk::TickerProviderState<SkeletonPill> {
 public:
  void initState() override {
    // The last argument is the starting value, the share of the cycle already passed. At clock
    // time 4000, 4000 % 1600 is 800, so a new pill starts at 0.5, its dimmest point.
    controller_ = std::make_shared<tk::AnimationController>(this, tk::ms(1600), 0, 1, double(wallClockMs() % 1600) / 1600);
  }
  void didChangeDependencies() override {
    tk::TickerProviderState<SkeletonPill>::didChangeDependencies();
    still_ = tk::MediaQuery::disableAnimationsOf(context());
    // The setting can change while the pill shows, so this both stops and restarts. A cycle that
    // is already running is left alone when some other dependency changes.
    if (still_) controller_->stop();
    else if (!controller_->isAnimatingNow()) controller_->repeat();
  }
  void dispose() override {
    controller_->dispose();
    tk::TickerProviderState<SkeletonPill>::dispose();
  }
  tk::ViewPtr build(tk::BuildContext& ctx) override {
    tk::ShapeDecoration d;
    d.color = Theme::of(ctx)->colorScheme()->surfaceContainerHighest;
    d.shape = AppShape::all(1000);
    // Handed to the ListenableBuilder as its child, so a tick only wraps it in a new Opacity. When
    // still, it is returned unwrapped and stays fully opaque.
    tk::ViewPtr pill = tk::mk<tk::SizedBox>(view().width, view().height, tk::mk<tk::ShapeDecoratedBox>(d));
    if (!still_) {
      auto c = controller_;
      pill = tk::mk<tk::ListenableBuilder>(
          controller_.get(),
          [c](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
            auto o = tk::mk<tk::Opacity>(0.75 + 0.25 * std::cos(2 * M_PI * c->value()), child);
            return o;
          },
          pill);
    }
    return tk::ExcludeSemantics(pill);
  }

 private:
  std::shared_ptr<tk::AnimationController> controller_;
  bool still_ = false;
};

// Draws the divider's line across the middle of its box.
class LinePainter : public tk::CustomPainter {
 public:
  LinePainter(Color color, double thickness) : color(color), thickness(thickness) {}
  void paint(tk::Canvas& c, tk::Size size) override {
    const double mid = size.height / 2;
    // A rectangle of no thickness would fill nothing, so zero and below become a stroke of width
    // 0.
    if (thickness <= 0) {
      c.drawLine({0, mid}, {size.width, mid}, tk::Paint::stroke(color, 0));
      return;
    }
    // Centred on the middle: a box 17 high with thickness 3 is filled from 7 to 10.
    c.drawRect({0, mid - thickness / 2, size.width, mid + thickness / 2}, tk::Paint::fill(color));
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const LinePainter*>(&old);
    return !o || !(o->color == color) || o->thickness != thickness;
  }
  Color color;
  double thickness;
};

// A shared pointer to an animation the switcher owns for as long as its child shows.
tk::AnimationPtr borrowed(tk::Animation* a) { return tk::AnimationPtr(a, [](tk::Animation*) {}); }

tk::ViewPtr switcherLayout(tk::Alignment alignment, tk::ViewPtr current, tk::Views outgoing) {
  // The list is a by-value copy, so the append stays local. The current child goes last to be
  // painted over the leaving ones; when it is null, only those are stacked.
  if (current) outgoing.push_back(current);
  auto stack = tk::mk<tk::Stack>(outgoing);
  stack->alignment = alignment;
  stack->fit = tk::StackFit::loose;
  stack->clip = tk::Clip::hardEdge;
  return tk::mk<tk::Align>(alignment, stack);
}

}  // namespace

std::unique_ptr<tk::StateBase> SkeletonPill::createState() const { return std::make_unique<SkeletonPillState>(); }

tk::ViewPtr FadeSlideEnterTransition::build(tk::BuildContext&) const {
  auto a = animation;
  const double o = offset;
  const bool vertical = axis == tk::Axis::vertical;
  static const tk::Cubic slide(0.05, 0.7, 0.1, 1.0);
  return tk::mk<tk::ListenableBuilder>(
      animation.get(),
      [a, o, vertical](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
        const double t = a->value();
        // With an offset of 20 the child starts 20 away at t = 0 and is in place at t = 1; a
        // negative offset brings it from the other side.
        const double d = o * (1 - slide.transform(std::clamp(t, 0.0, 1.0)));
        auto moved = tk::mk<tk::Transform>(vertical ? tk::Matrix4::translation(0, d) : tk::Matrix4::translation(d, 0), child);
        // The fade ends long before the slide: t = 0.125 gives 0.5, and from 0.25 on the child is
        // opaque.
        return tk::mk<tk::Opacity>(std::clamp(t / 0.25, 0.0, 1.0), moved);
      },
      child);
}

tk::ViewPtr SurfaceVeil::build(tk::BuildContext& ctx) const {
  // Read in the build rather than in the listener, so the view depends on the scope and a tick
  // changes only the alpha.
  const Color surface = surfaceLevelColorOf(SurfaceScope::of(ctx), *Theme::of(ctx)->colorScheme());
  auto a = animation;
  auto veil = tk::mk<tk::ListenableBuilder>(animation.get(), [a, surface](tk::BuildContext&, const tk::ViewPtr&) -> tk::ViewPtr {
    const double v = a->value();
    // At the end an empty box replaces the fill. Before that, a value of 0.25 leaves the veil at
    // alpha 0.75.
    if (v >= 1) return tk::mk<tk::SizedBox>(0, 0);
    return tk::mk<tk::ColoredBox>(surface.withOpacity(1 - v), tk::SizedBox::expand());
  });
  auto stack = tk::mk<tk::Stack>(tk::Views{child, tk::PositionedFill(tk::mk<tk::IgnorePointer>(veil))});
  stack->fit = tk::StackFit::expand;
  stack->clip = tk::Clip::hardEdge;
  return stack;
}

Color Divider::colorOf(tk::BuildContext& ctx) { return Theme::of(ctx)->colorScheme()->onSurface.withOpacity(0.14); }

tk::BorderSide Divider::createBorderSide(tk::BuildContext& ctx) { return {colorOf(ctx), 0, -1, tk::BorderStyle::solid}; }

tk::ViewPtr Divider::build(tk::BuildContext& ctx) const {
  auto paint = tk::mk<tk::CustomPaint>(std::make_shared<LinePainter>(colorOf(ctx), thickness));
  return tk::mk<tk::SizedBox>(-1, height, paint);
}

tk::ViewPtr FadeBox::build(tk::BuildContext& ctx) const {
  auto s = tk::mk<tk::AnimatedSwitcher>(child, motionDurationOf(ctx, tk::ms(300)));
  s->switchInCurve = std::make_shared<tk::Cubic>(0, 0, 0.58, 1);
  s->switchOutCurve = std::make_shared<tk::Cubic>(0.42, 0, 1, 1);
  s->transitionBuilder = [](tk::ViewPtr c, tk::Animation* a) -> tk::ViewPtr {
    return tk::mk<ActivityPresence>(borrowed(a), tk::FadeTransition(a, c));
  };
  const tk::Alignment al = alignment;
  s->layoutBuilder = [al](tk::ViewPtr current, tk::Views outgoing) { return switcherLayout(al, current, outgoing); };
  return s;
}

tk::ViewPtr FadeScaleBox::build(tk::BuildContext&) const {
  auto s = tk::mk<tk::AnimatedSwitcher>(child, tk::ms(300));
  // Its 300 ms hold under reduced motion too.
  s->preserveDuration = true;
  // Control points below 0 here and above 1 in the next curve let the eased value leave the range
  // 0 to 1 for a moment.
  s->switchInCurve = std::make_shared<tk::Cubic>(0.6, -0.28, 0.735, 0.045);
  s->switchOutCurve = std::make_shared<tk::Cubic>(0.175, 0.885, 0.32, 1.275);
  s->transitionBuilder = [](tk::ViewPtr c, tk::Animation* a) -> tk::ViewPtr {
    return tk::FadeTransition(a, tk::mk<tk::ListenableBuilder>(
                                     a,
                                     [a](tk::BuildContext&, const tk::ViewPtr& child) -> tk::ViewPtr {
                                       // Value 0 gives scale 0.4 and 0.5 gives 0.7. The value
                                       // isn't clamped, so 1.05 gives 1.03, slightly over full
                                       // size.
                                       const double k = 0.4 + 0.6 * a->value();
                                       return tk::mk<tk::Transform>(tk::Matrix4::scale(k, k), child);
                                     },
                                     c));
  };
  const tk::Alignment al = alignment;
  s->layoutBuilder = [al](tk::ViewPtr current, tk::Views outgoing) { return switcherLayout(al, current, outgoing); };
  return s;
}

}  // namespace tessel
