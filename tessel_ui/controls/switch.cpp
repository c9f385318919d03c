/*
 * Draws an on/off switch and turns taps, drags, keys and screen reader actions into onChanged
 * calls, while the owner keeps the value. One controller holds the thumb's place between off and
 * on, another how far it is pressed; a merged listenable of both repaints the painters without a
 * rebuild. For each frame the painter asks the state for a SwitchLook and derives its shapes and
 * colours from it. In a liquid glass scope the drawing is split into track, lens and thumb, all
 * using the same geometry. After a request the thumb settles on whatever value the view then has.
 */
#include "tessel_ui/controls/switch.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/drag.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/painting/shapes.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/painting_context.h"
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
#include "tessel_ui/surfaces/liquid_glass_pane.h"
#include "tessel_ui/surfaces/liquid_glass_style.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/theme.h"
#include "tessel_ui/theme/theme_data.h"
#include <algorithm>
#include <cmath>
#include <memory>

namespace tessel {

namespace switch_geometry {
// The sine is 0 at both ends and 1 halfway, so the thumb stretches as it crosses. Unpressed it
// goes from 24 x 24 at the ends to 34 x 22 in the middle; fully pressed from 40 x 40 to 50 x 38.
// The press q blends the two: t = 0 with q = 0.5 gives 32 x 32.
tk::Size thumbSize(double t, double q) {
  double s = std::sin(M_PI * std::clamp(t, 0.0, 1.0));
  tk::Size rest = tk::Size::lerp({24, 24}, {34, 22}, s);
  tk::Size pressed{40 + 10 * s, 40 - 2 * s};
  return tk::Size::lerp(rest, pressed, q);
}
// The thumb's centre, measured from the track's start: half the track's height in from the start
// at 0 and from the far end at 1. Not clamped, so an overshooting p carries the thumb a little
// past its end.
double thumbOffset(double p) { return kTrackHeight / 2 + (kTrackWidth - kTrackHeight) * p; }
}  // namespace switch_geometry

namespace {
using namespace switch_geometry;
using ColorExtension::opacity12;
using ColorExtension::opacity38;

// What the painter shows in one frame.
struct SwitchLook {
  // t is the plain toggle value and drives colours and stretch; p is the thumb's place, which may
  // leave 0 to 1; q is the amount of press.
  double t = 0, p = 0, q = 0;
};

class SwitchPainter : public tk::CustomPainter {
 public:
  // A function rather than a value, so each paint reads the controllers as they stand and no new
  // painter is needed per frame.
  std::function<SwitchLook()> look;
  ColorSchemePtr scheme;
  bool enabled = true, rtl = false, focused = false;
  // With glass the pressed thumb is a lens: its fill fades out by the press and the lens under it
  // (drawn between the track and the thumb) carries the shadow. `layer` picks what this painter draws.
  bool glass = false;
  enum class Layer { all, track, thumb } layer = Layer::all;

  tk::Rect track(tk::Size size) const {
    return tk::Rect::fromLTWH((size.width - kTrackWidth) / 2, (size.height - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
  }
  tk::Rect thumb(tk::Size size, const SwitchLook& l) const {
    tk::Rect r = track(size);
    double d = thumbOffset(l.p);
    // In right-to-left text the distance counts from the right edge, so off is on the right.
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
    if (layer != Layer::thumb) c.drawRSuperellipse(tk::RSuperellipse::fromRectRadius(tr, 1000), p);
    // The focus ring belongs to the thumb's pass, so with split layers it is still drawn once.
    if (layer == Layer::track) return;
    tk::Rect th = thumb(size, l);
    auto thumbShape = tk::RSuperellipse::fromRectRadius(th, 1000);
    const bool lens = glass && l.q > 0;
    // With glass the lens brings its own shadow; drawing one here too would double it.
    if (l.q > 0 && !lens) c.drawBoxShadow(tk::superellipsePath(thumbShape), s.shadow.withOpacity(0.2 * l.q), {0, 2}, 6, 0);
    // With a lens the fill thins out: q = 0.25 leaves three quarters of its alpha, and at 1 only
    // the lens shows. Without one the thumb turns white instead.
    p.color = lens ? base.withAlphaScaled(1 - std::min(l.q, 1.0)) : Color::lerp(base, tk::colors::white, l.q);
    if (p.color.a > 0) c.drawRSuperellipse(thumbShape, p);
    if (focused) {
      tk::BorderSide ring = focusRingSide(s, true);
      // The ring follows the track, not the thumb, so it stays still while the thumb moves.
      double out = ring.strokeOffset();
      tk::Paint rp;
      rp.color = ring.color;
      rp.style = tk::PaintingStyle::stroke;
      rp.strokeWidth = ring.width;
      tk::Rect rr{tr.left - out, tr.top - out, tr.right + out, tr.bottom + out};
      c.drawRSuperellipse(tk::RSuperellipse::fromRectRadius(rr, 1000), rp);
    }
  }
  // Covers what a rebuild can change in colours, direction and focus. Motion is not compared,
  // because it arrives through the repaint listenable.
  bool shouldRepaint(const tk::CustomPainter& o) const override {
    auto* p = dynamic_cast<const SwitchPainter*>(&o);
    return !p || p->scheme != scheme || p->enabled != enabled || p->rtl != rtl || p->focused != focused;
  }
  // Taps are taken only where the track or the thumb is drawn.
  std::optional<bool> hitTest(tk::Offset at) const override {
    // Before the first paint the size is empty and nothing is hit. The thumb is tested as well
    // because a pressed one can reach beyond the track.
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

// The pressed thumb's glass lens, between the track and the thumb: the lens style weakened by the
// press, with the thumb's shadow. Repaints on the switch's motion.
class RenderSwitchLens : public tk::RenderBox {
 public:
  explicit RenderSwitchLens(std::shared_ptr<SwitchPainter> geometry) : geometry_(std::move(geometry)) {}
  // Each build makes a new painter, but usually with the same listenable, and then the listener
  // stays. When it differs, unlisten() must run before the swap, since it looks for the old
  // listenable in geometry_.
  void set(std::shared_ptr<SwitchPainter> geometry) {
    const bool moved = geometry->repaint != geometry_->repaint;
    if (moved && attached()) unlisten();
    geometry_ = std::move(geometry);
    if (moved && attached()) listen();
    markNeedsPaint();
  }
  void attach(tk::PipelineOwner* owner) override {
    tk::RenderBox::attach(owner);
    listen();
  }
  void detach() override {
    unlisten();
    tk::RenderBox::detach();
  }
  // Constant, so the start or end of a press does not change the compositing needs.
  bool alwaysNeedsCompositing() const override { return true; }
  // Takes all the space, which needs bounded constraints; the SizedBox around it in build()
  // supplies them. The size equals the painters', so the lens lands exactly under the thumb.
  void performLayout() override { size = constraints().biggest(); }
  bool hitTestSelf(tk::Offset) override { return false; }
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    const SwitchLook l = geometry_->look();
    // At rest the pane is emptied, so no lens remains from the last press.
    if (l.q <= 0) return pane_.clear();
    const ColorScheme& s = *geometry_->scheme;
    LiquidGlassPane::Options o;
    o.shadows = {tk::BoxShadow{s.shadow.withOpacity(0.2 * std::min(l.q, 1.0)), {0, 2}, 6, 0}};
    // The rect comes from the same function as the thumb's fill, moved by the offset into the
    // context's coordinates.
    pane_.paint(ctx, geometry_->thumb(size, l).shift(offset), tk::BorderRadius::circular(1000),
                LiquidGlassStyle::lens(s).scale(std::clamp(l.q, 0.0, 1.0)), o);
  }

 private:
  void listen() {
    if (geometry_->repaint) token_ = geometry_->repaint->addListener([this] { markNeedsPaint(); });
  }
  // The empty token marks "not listening", so a second call does nothing.
  void unlisten() {
    if (geometry_->repaint && token_) geometry_->repaint->removeListener(*token_);
    token_.reset();
  }
  std::shared_ptr<SwitchPainter> geometry_;
  std::optional<int> token_;
  LiquidGlassPane pane_{[this] { markNeedsPaint(); }};
};

class SwitchLens : public tk::LeafRenderObjectView {
 public:
  explicit SwitchLens(std::shared_ptr<SwitchPainter> geometry) : geometry(std::move(geometry)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    return std::make_unique<RenderSwitchLens>(geometry);
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override { static_cast<RenderSwitchLens&>(r).set(geometry); }
  std::shared_ptr<SwitchPainter> geometry;
};

class SwitchState : public tk::TickerProviderState<Switch> {
 public:
  // The thumb starts at its value without a run. The durations set here are placeholders until
  // didChangeDependencies() can ask the context for the real ones.
  void initState() override {
    toggle_ = std::make_unique<tk::AnimationController>(this, tk::ms(300));
    toggle_->setValue(view().value ? 1 : 0);
    press_ = std::make_unique<tk::AnimationController>(this, tk::ms(150));
    motion_ = std::make_unique<tk::MergedListenable>(std::vector<tk::Listenable*>{toggle_.get(), press_.get()});
  }
  // Follows the first initState() and later changes of what the context provides, so altered
  // motion settings apply from the next run.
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
    // At either end the curve can take over without a jump. In between, as after a drag, linear_
    // is kept so that the thumb goes on from where the finger left it.
    if (t == 0 || t == 1) linear_ = false;
    double g = t - (view().value ? 1 : 0);
    // Lifts the thumb only for a long way. A change to on from t = 0 has a gap of 1 and lifts;
    // after a drag to 0.8 the gap is 0.2 and it just slides. A disabled switch does not lift.
    if (std::abs(g) > 0.5 && view().onChanged) liftAcross();
    settle();
  }
  // The timer goes first because its callback uses press_, and the merged listenable goes before
  // the two controllers it points to.
  void dispose() override {
    liftTimer_.cancel();
    *alive_ = false;
    motion_.reset();
    toggle_.reset();
    press_.reset();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const Switch& v = view();
    auto theme = Theme::of(ctx);
    // Without onChanged the switch is disabled: it gets no gesture detectors, no focus and no tap
    // action.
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
    tk::ViewPtr face;
    if (LiquidGlassScope::of(ctx)) {
      painter->glass = true;
      painter->layer = SwitchPainter::Layer::track;
      // Copied after the fields are set, so both share colours, look and listenable. The copy is
      // the plain painter, whose hitSize stays empty, so only the track's painter answers hit
      // tests.
      auto thumb = std::make_shared<SwitchPainter>(*painter);
      thumb->layer = SwitchPainter::Layer::thumb;
      auto paint = tk::mk<tk::CustomPaint>(painter, tk::mk<tk::SizedBox>(kBoxWidth, height, tk::mk<SwitchLens>(thumb)), tk::Size{kBoxWidth, height});
      // Foreground is painted after the child, which gives the order track, lens, thumb.
      paint->foregroundPainter = thumb;
      face = paint;
    } else {
      face = tk::mk<tk::CustomPaint>(painter, tk::ViewPtr{}, tk::Size{kBoxWidth, height});
    }
    tk::ViewPtr body = tk::mk<tk::RepaintBoundary>(face);

    if (enabled) {
      auto tap = tk::mk<tk::GestureDetector>(body);
      tap->onTapDown = [this](const tk::TapDownDetails&) { handlePress(); };
      tap->onTap = [this] { handleRelease(); };
      tap->onTapCancel = [this] { handleCancel(); };
      auto drag = tk::mk<tk::GestureDetector>(tap);
      // A drag may begin anywhere in the box, while the tap detector inside depends on what the
      // painter reports as hit.
      drag->behavior = tk::HitTestBehavior::opaque;
      drag->onHorizontalDragStart = [this](const tk::DragStartDetails&) { handleDragStart(); };
      drag->onHorizontalDragUpdate = [this, rtl](const tk::DragUpdateDetails& d) {
        double delta = d.primaryDelta.value_or(d.delta.dx);
        // Turned round for right-to-left text, so a drag towards the end always raises the value.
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
    // Only asks for the change. When the owner agrees, didUpdateView() sees the full gap and lifts
    // the thumb across, so keys look like a tap.
    focus->actions = {tk::action<tk::ActivateIntent>([this](const tk::ActivateIntent&) { flip(); })};
    focus->onShowFocusHighlight = [this](bool on) {
      if (on != focused_) setState([&] { focused_ = on; });
    };
    focus->onFocusChange = [this](bool on) {
      if (on != hasFocus_) setState([&] { hasFocus_ = on; });
    };

    tk::SemanticsConfiguration sc;
    sc.isSemanticBoundary = true;
    sc.label = v.semanticLabel;
    // Reports the owner's value, not the thumb's place, which may be halfway.
    sc.isToggled = v.value;
    sc.isEnabled = enabled;
    sc.isFocusable = enabled;
    sc.isFocused = enabled && hasFocus_;
    if (enabled) sc.actions[tk::SemanticsAction::tap] = [this] { flip(); };
    auto sem = tk::mk<tk::Semantics>(sc, focus);
    return tk::mk<tk::SizedBox>(kBoxWidth, height, sem);
  }

 private:
  SwitchLook look() const {
    double t = toggle_->value();
    double p = t;
    // After a drag has begun the thumb follows the value directly; otherwise easeOutBack makes it
    // overshoot. Running back, t falls from 1 to 0, and the flipped curve moves the overshoot to
    // the off end.
    if (!linear_) {
      bool reverse = toggle_->status() == tk::AnimationStatus::reverse;
      p = reverse ? tk::curves::flipped(tk::curves::easeOutBack)->transform(t) : tk::curves::easeOutBack->transform(t);
    }
    return {t, p, tk::curves::easeOutCubic->transform(press_->value())};
  }
  void flip() {
    if (view().onChanged) view().onChanged(!view().value);
  }
  // Runs from the present place towards the view's value, so it serves both to finish a change and
  // to take back a drag.
  void settle() {
    if (view().value) toggle_->forward();
    else toggle_->reverse();
  }
  void handlePress() {
    // A timer still pending from an earlier tap would otherwise end the new press too soon.
    liftTimer_.cancel();
    press_->forward();
  }
  // Presses now and lets go after lift_, so the thumb is raised while it crosses.
  void liftAcross() {
    handlePress();
    liftTimer_ = rt::Timer::once(rt::Millis(std::chrono::duration_cast<std::chrono::milliseconds>(lift_).count()), [this] { press_->reverse(); });
  }
  void handleDragStart() {
    handlePress();
    dragging_ = true;
    // Stays set after the drag ends; didUpdateView() clears it once a change finds the thumb at an
    // end.
    linear_ = true;
  }
  // A distance of 20 covers the whole way: a move of 5 adds 0.25, and the clamp stops the thumb at
  // the ends.
  void handleDrag(double delta) { toggle_->setValue(std::clamp(toggle_->value() + delta / 20, 0.0, 1.0)); }
  // Ends a tap or a drag. A tap asks for the opposite value and leaves it to the timer to lower
  // the thumb. A drag lowers it at once, and the half it ended in decides: from off, 0.6 asks for
  // on, while 0.4 slides back without a call.
  void handleRelease() {
    if (!dragging_) {
      flip();
      liftAcross();
      return;
    }
    press_->reverse();
    // Cleared before flip(), so the drag is over by the time the owner's callback runs.
    dragging_ = false;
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
          // If the owner took the new value, this simply carries on towards it.
          if (*alive && mounted()) settle();
        },
        true);
  }
  // An interrupted drag returns to the owner's value and asks for nothing, however far it got.
  void handleCancel() {
    press_->reverse();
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
  bool hasFocus_ = false;  // focused, shown or not (the highlight is only for the keyboard)
  // Shared with the post-frame callback, which can outlive this state and reads the flag before
  // anything else.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
}  // namespace

std::unique_ptr<tk::StateBase> Switch::createState() const { return std::make_unique<SwitchState>(); }

}  // namespace tessel
