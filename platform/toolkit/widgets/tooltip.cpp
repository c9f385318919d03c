/*
 * Turns mouse, press and gesture callbacks into a tip shown through an overlay portal. The
 * callbacks wired up in build arm or cancel two one-shot timers, and these end in show or
 * hideSoftly. A soft hide only reverses the fade; the fade's status listener closes the portal
 * once it reaches dismissed, while hideNow skips the fade. All tooltip states share g_shown, a
 * non-owning pointer which show sets and which must be cleared before its state goes away.
 */
#include "platform/toolkit/widgets/tooltip.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/animation.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/services/haptic_feedback.h"
#include "platform/toolkit/widgets/custom_single_child_layout.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/ticker_mode.h"

#include <algorithm>

namespace tk {

// The other side is used only when the preferred one lacks room and the other has it. With overlay
// height 600, target 550 to 580, tip height 40, gap and margin 8: below is 588 and would end at
// 628, past 592, so the tip goes above at 502. If neither side fits, the preferred side wins and
// the clamp may push the tip over the target.
Offset tooltipPositionFor(Size overlay, Rect target, Size tip, bool preferBelow, double gap, double margin) {
  const double below = target.bottom + gap;
  const double above = target.top - gap - tip.height;
  const bool fitsBelow = below + tip.height <= overlay.height - margin;
  const bool fitsAbove = above >= margin;
  double y = preferBelow ? (fitsBelow || !fitsAbove ? below : above) : (fitsAbove || !fitsBelow ? above : below);
  // std::clamp needs its upper bound not below its lower one, hence the inner max: for overlay
  // height 100, tip 120 and margin 8 the bound would be -28, so it becomes 8 and the tip overflows
  // at the bottom.
  y = std::clamp(y, margin, std::max(margin, overlay.height - margin - tip.height));
  double x = target.center().dx - tip.width / 2;
  x = std::clamp(x, margin, std::max(margin, overlay.width - margin - tip.width));
  return {x, y};
}

namespace {

// Places the tip by the target rectangle, in the overlay's coordinates.
class TipLayout : public SingleChildLayoutDelegate {
 public:
  TipLayout(Rect target, bool preferBelow, double gap, double margin) : target(target), preferBelow(preferBelow), gap(gap), margin(margin) {}
  BoxConstraints getConstraintsForChild(const BoxConstraints& c) override { return c.loosen(); }
  Offset getPositionForChild(Size size, Size child) override { return tooltipPositionFor(size, target, child, preferBelow, gap, margin); }
  bool shouldRelayout(const SingleChildLayoutDelegate& old) const override {
    const auto* o = dynamic_cast<const TipLayout*>(&old);
    return !o || o->target != target || o->preferBelow != preferBelow || o->gap != gap || o->margin != margin;
  }
  Rect target;
  bool preferBelow;
  double gap, margin;
};

// The tooltip's curve, swapped in place: the tip listens to one curved fade for the state's life.
class SwitchedCurve : public Curve {
 public:
  double transformInternal(double t) const override { return curve ? curve->transform(t) : t; }
  CurvePtr curve;
};

class RawTooltipState;
// One tip shows at a time: a new one takes the one before away at once.
RawTooltipState* g_shown = nullptr;

class RawTooltipState : public TickerProviderState<RawTooltip> {
 public:
  void initState() override {
    fade_ = std::make_unique<AnimationController>(this, view().fadeIn);
    fade_->reverseDuration = view().fadeOut;
    // Runs the end of a soft hide: the portal has to stay up until the fade is out, or the fade
    // would not be seen.
    fade_->addStatusListener([this](AnimationStatus s) {
      if (s != AnimationStatus::dismissed) return;
      if (g_shown == this) g_shown = nullptr;
      if (portal_.isShowing()) portal_.hide();
    });
    curve_->curve = view().curve;
    curved_ = std::make_unique<CurvedAnimation>(fade_.get(), curve_);
  }
  // Replaces the curve inside the shared curve_ rather than rebuilding curved_, so the pointer
  // given to content stays the same.
  void didUpdateView(const View&) override {
    fade_->duration = view().fadeIn;
    fade_->reverseDuration = view().fadeOut;
    curve_->curve = view().curve;
  }
  // The timer callbacks capture this, so both are cancelled first; curved_ is built on fade_ and
  // goes before it.
  void dispose() override {
    if (g_shown == this) g_shown = nullptr;
    showTimer_.cancel();
    hideTimer_.cancel();
    curved_->dispose();
    fade_->dispose();
    TickerProviderState<RawTooltip>::dispose();
  }

  ViewPtr build(BuildContext&) override {
    const RawTooltip& v = view();
    auto region = mk<MouseRegion>(v.child);
    region->opaque = false;
    // The mouse shows the tip on entering, and after a press on the child only once it left and
    // came back.
    region->onEnter = [this](const PointerEvent& e) {
      if (e.kind == PointerDeviceKind::touch) return;
      // Come under a pointer that has not moved since its last press (the page under it changed):
      // the tip waits for the pointer to move.
      waitsForMove_ = e.type == PointerEventType::down || e.type == PointerEventType::up;
      if (!waitsForMove_) showAfter(view().hoverDelay);
    };
    // Only the first move after such an entry starts the delay. A press made meanwhile keeps the
    // tip away until onExit clears pressed_.
    region->onHover = [this](const PointerEvent&) {
      if (!waitsForMove_) return;
      waitsForMove_ = false;
      if (!pressed_) showAfter(view().hoverDelay);
    };
    // Coming back before dismissDelay runs out keeps the tip up, since showAfter cancels the hide
    // timer. Without a tip showing, hideSoftly simply returns.
    region->onExit = [this](const PointerEvent&) {
      pressed_ = waitsForMove_ = false;
      showTimer_.cancel();
      hideAfter(view().dismissDelay);
    };
    auto listener = mk<Listener>(region);
    listener->behavior = HitTestBehavior::translucent;
    // hideNow also cancels a pending show, so a press during the hover delay prevents the tip.
    listener->onPointerDown = [this](const PointerEvent& e) {
      if (e.kind != PointerDeviceKind::touch) pressed_ = true;
      if (view().tapToDismiss) hideNow();
    };
    ViewPtr content = listener;
    if (v.triggerMode != TooltipTriggerMode::manual) {
      auto g = mk<GestureDetector>(content);
      g->behavior = HitTestBehavior::translucent;
      // hideAfter must follow show, which cancels the hide timer.
      auto touchShow = [this] {
        if (view().enableFeedback) HapticFeedback::selectionClick();
        show();
        hideAfter(view().touchDelay);
      };
      if (v.triggerMode == TooltipTriggerMode::longPress) g->onLongPress = touchShow;
      else g->onTap = touchShow;
      content = g;
    }
    if (v.semanticsTooltip) {
      SemanticsConfiguration c;
      c.tooltip = *v.semanticsTooltip;
      content = mk<Semantics>(c, content);
    }
    return mk<OverlayPortal>(&portal_, [this](BuildContext& ctx) { return tip(ctx); }, content);
  }

 private:
  // A delay of zero or less shows within this call. The division truncates, so a count of 1999
  // gives 1 ms.
  void showAfter(Duration d) {
    hideTimer_.cancel();
    if (d.count() <= 0) return show();
    showTimer_ = rt::Timer::once(rt::Millis(d.count() / 1000), [this] {
      if (mounted()) show();
    });
  }
  void show() {
    showTimer_.cancel();
    hideTimer_.cancel();
    // The other tip is closed before g_shown is overwritten, as that pointer is the only way to
    // reach it.
    if (g_shown && g_shown != this) g_shown->hideNow();
    g_shown = this;
    if (!portal_.isShowing()) portal_.show();
    // A repeated show leaves a running or finished fade-in alone; a tip caught fading out is
    // turned round.
    if (fade_->status() != AnimationStatus::completed && fade_->status() != AnimationStatus::forward) fade_->forward();
    setState();
  }
  void hideAfter(Duration d) {
    hideTimer_ = rt::Timer::once(rt::Millis(d.count() / 1000), [this] { hideSoftly(); });
  }
  // A fade already at zero has nothing to reverse, so the portal is closed here instead of by the
  // status listener.
  void hideSoftly() {
    if (!mounted() || !portal_.isShowing()) return;
    if (fade_->value() <= 0) portal_.hide();
    else fade_->reverse();
  }
  void hideNow() {
    if (g_shown == this) g_shown = nullptr;
    showTimer_.cancel();
    hideTimer_.cancel();
    fade_->stop();
    fade_->setValue(0);
    if (portal_.isShowing()) portal_.hide();
  }

  // The target is measured from the state's own context, while ctx goes to content. Without a
  // laid-out box or a content builder there is no tip. Ignoring pointers matters when the tip is
  // clamped over its child, where it would otherwise get in the way of the hover.
  ViewPtr tip(BuildContext& ctx) {
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    if (!box || !box->hasSize() || !view().content) return nullptr;
    const Rect target = Rect::fromOffsetSize(box->localToGlobal({0, 0}), box->size);
    const RawTooltip& v = view();
    auto placed = mk<CustomSingleChildLayout>(std::make_shared<TipLayout>(target, v.preferBelow, v.gap, v.margin), v.content(ctx, curved_.get()));
    return mk<IgnorePointer>(ExcludeSemantics(placed));
  }

  bool pressed_ = false, waitsForMove_ = false;
  OverlayPortalController portal_;
  std::unique_ptr<AnimationController> fade_;
  std::shared_ptr<SwitchedCurve> curve_ = std::make_shared<SwitchedCurve>();
  std::unique_ptr<CurvedAnimation> curved_;
  rt::Timer showTimer_, hideTimer_;
};

}  // namespace

std::unique_ptr<StateBase> RawTooltip::createState() const { return std::make_unique<RawTooltipState>(); }

}  // namespace tk
