/*
 * Shows an on/off switch whose value belongs to the owner: input calls onChanged, and the thumb
 * follows when the new value arrives through didUpdateView. Two controllers drive the picture, one
 * for the way from off to on and one for the press. The painter pulls both through a callback at
 * paint time, so animation frames repaint without a rebuild. Taps and drags share the release
 * handler, and dragging writes straight into the toggle controller until release decides the side.
 */
#include "tessel_ui/switch.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/semantics.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/focusable_action_detector.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/color_scheme.h"
#include "tessel_ui/motion_duration.h"
#include "tessel_ui/surface.h"
#include "tessel_ui/theme.h"
#include "tessel_ui/theme_data.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace tessel {

namespace switch_geometry {
tk::Size thumbSize(double t, double q) {
  // Zero at both ends and 1 halfway, so the thumb stretches only while it crosses. At t = 0.5 it
  // measures 34 by 22 unpressed and 50 by 38 fully pressed; at either end those are 24 by 24 and
  // 40 by 40.
  double s = std::sin(M_PI * std::clamp(t, 0.0, 1.0));
  tk::Size rest = tk::Size::lerp({24, 24}, {34, 22}, s);
  tk::Size pressed{40 + 10 * s, 40 - 2 * s};
  return tk::Size::lerp(rest, pressed, q);
}
// The thumb's centre, measured from the off end of the track: half the track height at p = 0 and
// the same distance from the far end at p = 1. Values beyond 1 overshoot.
double thumbOffset(double p) { return kTrackHeight / 2 + (kTrackWidth - kTrackHeight) * p; }
}  // namespace switch_geometry

namespace {
using namespace switch_geometry;
using ColorExtension::opacity12;
using ColorExtension::opacity38;

// What the painter shows in one frame.
struct SwitchLook {
  // `t` is the toggle's raw progress and sets colours and stretch, `p` is the eased position,
  // which may pass 0 or 1, and `q` is how far the thumb is pressed.
  double t = 0, p = 0, q = 0;
};

class SwitchPainter : public tk::CustomPainter {
 public:
  std::function<SwitchLook()> look;
  ColorSchemePtr scheme;
  bool enabled = true, rtl = false, focused = false;

  tk::Rect track(tk::Size size) const {
    return tk::Rect::fromLTWH((size.width - kTrackWidth) / 2, (size.height - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
  }
  tk::Rect thumb(tk::Size size, const SwitchLook& l) const {
    tk::Rect r = track(size);
    double d = thumbOffset(l.p);
    // Right-to-left layouts measure the same offset from the right edge, so "on" lies on the left.
    double cx = rtl ? r.right - d : r.left + d;
    tk::Size ts = thumbSize(l.t, l.q);
    return tk::Rect::fromLTWH(cx - ts.width / 2, r.center().dy - ts.height / 2, ts.width, ts.height);
  }
  void paint(tk::Canvas& c, tk::Size size) override {
    const ColorScheme& s = *scheme;
    SwitchLook l = look();
    double t = std::clamp(l.t, 0.0, 1.0);
    Color trackColor = enabled ? Color::lerp(s.surfaceContainerHighest, s.primary, t)
                               : Color::lerp(opacity12(s.surfaceContainerHighest), opacity12(s.onSurface), t);
    Color base = enabled ? Color::lerp(s.outline, s.onPrimary, t) : Color::lerp(opacity38(s.onSurface), s.surface, t);
    tk::Paint p;
    p.color = trackColor;
    tk::Rect tr = track(size);
    c.drawRSuperellipse(tk::RSuperellipse::fromRectRadius(tr, 1000), p);
    tk::Rect th = thumb(size, l);
    auto thumbShape = tk::RSuperellipse::fromRectRadius(th, 1000);
    // The shadow and the blend to white below both grow with the press, so a resting thumb is flat
    // and shows its base colour.
    if (l.q > 0) c.drawBoxShadow(tk::superellipsePath(thumbShape), s.shadow.withOpacity(0.2 * l.q), {0, 2}, 6, 0);
    p.color = Color::lerp(base, tk::colors::white, l.q);
    c.drawRSuperellipse(thumbShape, p);
    if (focused) {
      tk::BorderSide ring = focusRingSide(s, true);
      double out = ring.strokeOffset();
      tk::Paint rp;
      rp.color = ring.color;
      rp.style = tk::PaintingStyle::stroke;
      rp.strokeWidth = ring.width;
      tk::Rect rr{tr.left - out, tr.top - out, tr.right + out, tr.bottom + out};
      c.drawRSuperellipse(tk::RSuperellipse::fromRectRadius(rr, 1000), rp);
    }
  }
  bool shouldRepaint(const tk::CustomPainter& o) const override {
    auto* p = dynamic_cast<const SwitchPainter*>(&o);
    // Leaves `look` out because it can't be compared; movement reaches the painter through its
    // `repaint` listenable. Schemes are compared by pointer, so a new scheme object repaints even
    // if its colours are equal.
    return !p || p->scheme != scheme || p->enabled != enabled || p->rtl != rtl || p->focused != focused;
  }
  // Taps are taken only where the track or the thumb is drawn.
  std::optional<bool> hitTest(tk::Offset at) const override {
    return hitSize.width > 0 && (track(hitSize).contains(at) || thumb(hitSize, look()).contains(at));
  }
  tk::Size hitSize;
};

// Records the painted size for hit tests.
class SizedSwitchPainter : public SwitchPainter {
 public:
  void paint(tk::Canvas& c, tk::Size size) override {
    hitSize = size;
    SwitchPainter::paint(c, size);
  }
};

class SwitchState : public tk::TickerProviderState<Switch> {
 public:
  void initState() override {
    toggle_ = std::make_unique<tk::AnimationController>(this, tk::ms(300));
    // Starts at the end that matches the value, so a new switch doesn't animate into place.
    toggle_->setValue(view().value ? 1 : 0);
    press_ = std::make_unique<tk::AnimationController>(this, tk::ms(150));
    motion_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{toggle_.get(), press_.get()});
  }
  void didChangeDependencies() override {
    TickerProviderState<Switch>::didChangeDependencies();
    toggle_->duration = motionDurationOf(context(), tk::ms(300));
    press_->duration = motionDurationOf(context(), tk::ms(150));
    lift_ = motionDurationOf(context(), tk::ms(200));
  }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const Switch&>(oldView);
    if (old.value == view().value) return;
    double t = toggle_->value();
    // At rest the eased path can be used again. In mid-travel, as after a drag, the mode is kept,
    // since changing curves there would make the thumb jump.
    if (t == 0 || t == 1) linear_ = false;
    double g = t - (view().value ? 1 : 0);
    // Lifts the thumb only when most of the way is still ahead. A change from outside at t = 0 to
    // on has a distance of 1 and lifts; a drag let go at 0.8 has 0.2 left and just settles.
    if (std::abs(g) > 0.5 && view().onChanged) liftAcross();
    settle();
  }
  void dispose() override {
    liftTimer_.cancel();
    *alive_ = false;
    // The merged listenable holds raw pointers to both controllers, so it goes before them.
    motion_.reset();
    toggle_.reset();
    press_.reset();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const Switch& v = view();
    auto theme = Theme::of(ctx);
    bool enabled = bool(v.onChanged);
    bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    double height = theme->tapTargetSize() == TapTargetSize::padded ? 48 : 40;

    auto painter = std::make_shared<SizedSwitchPainter>();
    painter->scheme = theme->colorScheme();
    painter->enabled = enabled;
    painter->rtl = rtl;
    painter->focused = focused_;
    painter->repaint = motion_.get();
    painter->look = [this] { return look(); };
    tk::ViewPtr body = tk::mk<tk::RepaintBoundary>(tk::mk<tk::CustomPaint>(painter, tk::ViewPtr{}, tk::Size{kBoxWidth, height}));

    if (enabled) {
      auto tap = tk::mk<tk::GestureDetector>(body);
      tap->onTapDown = [this](const tk::TapDownDetails&) { handlePress(); };
      tap->onTap = [this] { handleRelease(); };
      tap->onTapCancel = [this] { handleCancel(); };
      auto drag = tk::mk<tk::GestureDetector>(tap);
      // Opaque lets a drag start anywhere in the box, also beside the track, where the painter's
      // hitTest refuses a tap.
      drag->behavior = tk::HitTestBehavior::opaque;
      drag->onHorizontalDragStart = [this](const tk::DragStartDetails&) { handleDragStart(); };
      drag->onHorizontalDragUpdate = [this, rtl](const tk::DragUpdateDetails& d) {
        double delta = d.primaryDelta.value_or(d.delta.dx);
        // Turns the movement so that a positive delta means towards "on" in both text directions.
        handleDrag(rtl ? -delta : delta);
      };
      drag->onHorizontalDragEnd = [this](const tk::DragEndDetails&) { handleRelease(); };
      drag->onHorizontalDragCancel = [this] { handleCancel(); };
      auto m = tk::mk<tk::MouseRegion>(drag);
      m->cursor = tk::MouseCursor::click;
      body = m;
    }
    auto focus = tk::mk<tk::FocusableActionDetector>(body);
    focus->enabled = enabled;
    focus->actions = {tk::action<tk::ActivateIntent>([this](const tk::ActivateIntent&) { flip(); })};
    focus->onShowFocusHighlight = [this](bool on) {
      if (on != focused_) setState([&] { focused_ = on; });
    };

    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    sc.label = v.semanticLabel;
    sc.isToggled = v.value;
    sc.isEnabled = enabled;
    sc.isFocusable = enabled;
    if (enabled) sc.actions[tk::SemanticsAction::tap] = [this] { flip(); };
    auto sem = tk::mk<tk::Semantics>(sc, focus);
    return tk::mk<tk::SizedBox>(kBoxWidth, height, sem);
  }

 private:
  SwitchLook look() const {
    double t = toggle_->value();
    double p = t;
    if (!linear_) {
      bool reverse = toggle_->status() == tk::AnimationStatus::reverse;
      // The curve overshoots at its end. Flipping it on the way back moves that overshoot to the
      // off side, so both directions start fast and spring at their target.
      p = reverse ? tk::curves::flipped(tk::curves::easeOutBack)->transform(t) : tk::curves::easeOutBack->transform(t);
    }
    return {t, p, tk::curves::easeOutCubic->transform(press_->value())};
  }
  void flip() {
    // Changes nothing here: without a callback it does nothing, and an owner that ignores the call
    // leaves the switch as it is.
    if (view().onChanged) view().onChanged(!view().value);
  }
  void settle() {
    if (view().value) toggle_->forward();
    else toggle_->reverse();
  }
  void handlePress() {
    // A reverse still pending from an earlier lift would otherwise drop the thumb during this
    // press.
    liftTimer_.cancel();
    press_->forward();
  }
  void liftAcross() {
    handlePress();
    liftTimer_ = rt::Timer::once(rt::Millis(std::chrono::duration_cast<std::chrono::milliseconds>(lift_).count()), [this] { press_->reverse(); });
  }
  void handleDragStart() {
    handlePress();
    dragging_ = true;
    // While dragging, the position must equal the raw progress; the easing would pull the thumb
    // away from the pointer.
    linear_ = true;
  }
  // A drag of 20 covers the whole travel: a delta of 5 adds 0.25, and the clamp stops it at the
  // ends.
  void handleDrag(double delta) { toggle_->setValue(std::clamp(toggle_->value() + delta / 20, 0.0, 1.0)); }
  void handleRelease() {
    // A tap never moved the toggle, so it flips the value and lifts the thumb while it crosses.
    if (!dragging_) {
      flip();
      liftAcross();
      return;
    }
    press_->reverse();
    dragging_ = false;
    // The nearer end wins, and exactly 0.5 counts as on. With the value off, letting go at 0.4
    // slides back without calling the owner, while 0.6 asks for the change.
    bool side = toggle_->value() >= 0.5;
    if (side == view().value) {
      settle();
      return;
    }
    flip();
    // When the owner keeps the old value the thumb slides back after the frame.
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback(
        [this, alive](tk::Duration) {
          // The flag is tested first because `this` may be gone by the time the frame ends; the
          // captured copy of the pointer keeps the flag itself readable. An accepted change makes
          // this settle towards the new value.
          if (*alive && mounted()) settle();
        },
        true);
  }
  void handleCancel() {
    press_->reverse();
    // Only a drag moves the toggle off its end, so only then does it have to return to the side of
    // the current value.
    if (dragging_) {
      dragging_ = false;
      settle();
    }
  }

  std::unique_ptr<tk::AnimationController> toggle_, press_;
  std::unique_ptr<tk::MergedListenable> motion_;
  rt::Timer liftTimer_;
  tk::Duration lift_ = tk::ms(200);
  bool dragging_ = false, focused_ = false, linear_ = false;
  // Shared with post-frame callbacks, which can outlive this state; dispose sets it to false.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

std::unique_ptr<tk::StateBase> Switch::createState() const { return std::make_unique<SwitchState>(); }

}  // namespace tessel
