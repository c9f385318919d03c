/*
 * Shows a message bubble beside a view, on mouse hover or after a tap or long press. One state
 * object owns the overlay portal, the fade and the hide timer; showing opens the portal and then
 * fades in, while a soft hide fades out first and lets the fade's status listener close the
 * portal. Two smaller views build on it: one adds the bubble only while its text is painted cut
 * off, the other only once the mouse has entered.
 */
#include "tessel_ui/tooltip.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_single_child_layout.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/listener.h"
#include "platform/toolkit/widgets/mouse_region.h"
#include "platform/toolkit/widgets/overlay_portal.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transitions.h"
#include "tessel_ui/motion_duration.h"
#include "tessel_ui/shape.h"
#include "tessel_ui/text_style.h"
#include "tessel_ui/theme.h"

#include <algorithm>

namespace tessel {

// The preferred side is used if the bubble fits there, or if it fits on neither side. With overlay
// height 600, a target from 560 to 590, bubble height 30, gap 8 and margin 10, below would end at
// 628, past 590, so the bubble goes above at 522.
tk::Offset tooltipPositionFor(tk::Size overlay, tk::Rect target, tk::Size bubble, bool preferBelow, double gap,
                              double margin) {
  const double below = target.bottom + gap;
  const double above = target.top - gap - bubble.height;
  const bool fitsBelow = below + bubble.height <= overlay.height - margin;
  const bool fitsAbove = above >= margin;
  double y = preferBelow ? (fitsBelow || !fitsAbove ? below : above) : (fitsAbove || !fitsBelow ? above : below);
  // The inner max keeps the upper bound from dropping under the lower one, which std::clamp does
  // not allow. A bubble too large for the overlay therefore starts at the margin.
  y = std::clamp(y, margin, std::max(margin, overlay.height - margin - bubble.height));
  double x = target.center().dx - bubble.width / 2;
  x = std::clamp(x, margin, std::max(margin, overlay.width - margin - bubble.width));
  return {x, y};
}

namespace {

constexpr int kHideDelayMs = 100;
constexpr int kTouchShowMs = 1500;

// Places the bubble by the target rectangle, in the overlay's coordinates.
class BubbleLayout : public tk::SingleChildLayoutDelegate {
 public:
  BubbleLayout(tk::Rect target, bool preferBelow) : target(target), preferBelow(preferBelow) {}
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& c) override { return c.loosen(); }
  tk::Offset getPositionForChild(tk::Size size, tk::Size child) override {
    return tooltipPositionFor(size, target, child, preferBelow);
  }
  bool shouldRelayout(const tk::SingleChildLayoutDelegate& old) const override {
    const auto* o = dynamic_cast<const BubbleLayout*>(&old);
    return !o || o->target != target || o->preferBelow != preferBelow;
  }
  tk::Rect target;
  bool preferBelow;
};

// Each route to hiding checks isShowing() before closing the portal, so the timer, the fade's end
// and a direct hide may come in any order.
class TooltipState : public tk::TickerProviderState<Tooltip> {
 public:
  void initState() override {
    fade_ = std::make_unique<tk::AnimationController>(this, tk::ms(150));
    fade_->reverseDuration = tk::ms(75);
    fade_->addStatusListener([this](tk::AnimationStatus s) {
      if (s == tk::AnimationStatus::dismissed && portal_.isShowing()) portal_.hide();
    });
  }
  void didUpdateView(const tk::View&) override {
    // build() returns the bare child for an empty message, without the portal, so an open bubble
    // is closed here first.
    if (view().message.isEmpty()) hideNow();
  }
  void dispose() override {
    // The timer's callback captures this, so it is cancelled before anything is torn down. The
    // controller was created with this state as its provider and goes before the base class.
    hideTimer_.cancel();
    fade_->dispose();
    tk::TickerProviderState<Tooltip>::dispose();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const auto& v = view();
    if (v.message.isEmpty()) return v.child;
    theme_ = Theme::of(ctx);
    // Replaces the durations set in initState(), where no context was consulted, and is read again
    // on each build.
    fade_->duration = motionDurationOf(ctx, tk::ms(150));
    fade_->reverseDuration = motionDurationOf(ctx, tk::ms(75));

    auto region = tk::mk<tk::MouseRegion>(v.child);
    region->opaque = false;
    region->onEnter = [this](const tk::PointerEvent& e) {
      if (e.kind != tk::PointerDeviceKind::touch) show();
    };
    // Coming back within the delay calls show(), which cancels the timer, so the bubble stays up
    // without flickering.
    region->onExit = [this](const tk::PointerEvent&) { hideAfter(kHideDelayMs); };
    auto listener = tk::mk<tk::Listener>(region);
    listener->behavior = tk::HitTestBehavior::translucent;
    listener->onPointerDown = [this](const tk::PointerEvent& e) {
      // A touch clears any bubble and pending timer at once; the tap or long press recognised
      // later opens it afresh.
      if (e.kind == tk::PointerDeviceKind::touch || portal_.isShowing()) hideNow();
    };
    tk::ViewPtr content = listener;
    if (v.triggerMode != TooltipTrigger::manual) {
      auto g = tk::mk<tk::GestureDetector>(content);
      g->behavior = tk::HitTestBehavior::translucent;
      // The order matters: show() cancels the hide timer, so starting the timer first would leave
      // the bubble open after a touch.
      auto touchShow = [this] {
        show();
        hideAfter(kTouchShowMs);
      };
      if (v.triggerMode == TooltipTrigger::longPress) g->onLongPress = touchShow;
      else g->onTap = touchShow;
      content = g;
    }
    if (!v.excludeFromSemantics) {
      tk::SemanticsConfiguration c;
      c.tooltip = v.message;
      content = tk::mk<tk::Semantics>(c, content);
    }
    return tk::mk<tk::OverlayPortal>(&portal_, [this](tk::BuildContext&) { return bubble(); }, content);
  }

 private:
  void show() {
    hideTimer_.cancel();
    if (!portal_.isShowing()) portal_.show();
    // A fade that is running backwards is turned round here; one already running forward or
    // finished is left alone.
    if (fade_->status() != tk::AnimationStatus::completed && fade_->status() != tk::AnimationStatus::forward)
      fade_->forward();
    setState();
  }
  void hideAfter(int ms) {
    hideTimer_ = rt::Timer::once(rt::Millis(ms), [this] { hideSoftly(); });
  }
  void hideSoftly() {
    if (!mounted() || !portal_.isShowing()) return;
    // At zero there is nothing left to fade, so the portal is closed directly instead of waiting
    // for the dismissed status.
    if (fade_->value() <= 0) portal_.hide();
    else fade_->reverse();
  }
  void hideNow() {
    hideTimer_.cancel();
    fade_->stop();
    // Resetting to zero makes the next show() fade in from fully transparent.
    fade_->setValue(0);
    if (portal_.isShowing()) portal_.hide();
  }

  tk::ViewPtr bubble() {
    auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
    // Without a laid-out box there is no target rectangle to place the bubble by, so none is
    // built.
    if (!box || !box->hasSize()) return nullptr;
    const tk::Offset origin = box->localToGlobal({0, 0});
    const tk::Rect target = tk::Rect::fromOffsetSize(origin, box->size);
    const ColorScheme& s = *theme_->colorScheme();
    tk::TextStyle text = AppTextStyles::resolve(*theme_, AppTextStyle::footnote);
    text.color = s.inverseOnSurface;
    tk::ShapeDecoration d;
    d.color = s.inverseSurface.withOpacity(0.92);
    d.shape = AppShape::all(8);
    auto label = tk::mk<tk::Text>(view().message, text);
    auto pill = tk::mk<tk::ShapeDecoratedBox>(d, tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(10, 6), label));
    auto limited = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, 320, 0, tk::kInfinity}, pill);
    auto faded = tk::FadeTransition(fade_.get(), limited);
    auto placed = tk::mk<tk::CustomSingleChildLayout>(std::make_shared<BubbleLayout>(target, view().preferBelow), faded);
    // The bubble gets the theme that build() read at the tooltip's own place in the tree. It
    // ignores the pointer, so covering the child does not take the hover away, and it is left out
    // of semantics because the child already carries the message.
    return tk::mk<Theme>(theme_, tk::mk<tk::IgnorePointer>(tk::ExcludeSemantics(placed)));
  }

  tk::OverlayPortalController portal_;
  std::unique_ptr<tk::AnimationController> fade_;
  rt::Timer hideTimer_;
  ThemeDataPtr theme_;
};

}  // namespace

std::unique_ptr<tk::StateBase> Tooltip::createState() const { return std::make_unique<TooltipState>(); }

// ---------------------------------------------------------------------------------------
// Tooltip texts

namespace {

// After painting its child, tells whether the paragraph below it was cut off.
class RenderCutReporter : public tk::RenderProxyBox {
 public:
  std::function<void(bool)> onCut;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    tk::RenderProxyBox::paint(ctx, offset);
    // Looks through nested proxy boxes to the first other render object. If that is missing or is
    // not a paragraph, the text counts as not cut.
    tk::RenderObject* r = child_;
    while (auto* proxy = dynamic_cast<tk::RenderProxyBox*>(r)) r = proxy->child();
    auto* paragraph = dynamic_cast<tk::RenderParagraph*>(r);
    const bool cut = paragraph && paragraph->didOverflow();
    // Only changes are reported, and the start value is false, so text that fits from the
    // beginning reports nothing. The callback runs during paint, so the receiver must put off any
    // rebuild.
    if (cut != reported_) {
      reported_ = cut;
      if (onCut) onCut(cut);
    }
  }

 private:
  bool reported_ = false;
};

class CutReporter : public tk::SingleChildRenderObjectView {
 public:
  CutReporter(std::function<void(bool)> onCut, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), onCut(std::move(onCut)) {}
  std::function<void(bool)> onCut;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderCutReporter>();
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    // Only the callback is swapped; reported_ stays with the render object, so a rebuild by itself
    // repeats no report.
    static_cast<RenderCutReporter&>(r).onCut = onCut;
  }
};

class TooltipTextState : public tk::State<TooltipText> {
 public:
  void dispose() override { *alive_ = false; }
  tk::ViewPtr build(tk::BuildContext&) override {
    tk::ViewPtr content = tk::mk<CutReporter>([this](bool cut) { handleCut(cut); }, view().text);
    if (!cut_) return content;
    const auto* text = dynamic_cast<const tk::Text*>(view().text.get());
    // A view other than Text yields an empty message, for which Tooltip shows just its child.
    QString message = text ? (text->span ? text->span->toPlainText() : text->data) : QString();
    auto tip = tk::mk<Tooltip>(message, content);
    tip->preferBelow = false;
    tip->triggerMode = TooltipTrigger::longPress;
    return tip;
  }

 private:
  // Several reports in one frame make one rebuild after it.
  void handleCut(bool cut) {
    // A later report overwrites the waiting one: true followed by false in one frame leaves false,
    // and no rebuild if cut_ was already false.
    const bool waiting = pending_.has_value();
    pending_ = cut;
    if (waiting) return;
    // The callback may outlive this state, so it holds its own share of the flag and tests it
    // before touching any member.
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!*alive) return;
      const bool v = *pending_;
      pending_.reset();
      if (mounted() && v != cut_) setState([&] { cut_ = v; });
    }, true);
  }
  bool cut_ = false;
  std::optional<bool> pending_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class HoverTooltipState : public tk::State<HoverTooltip> {
 public:
  tk::ViewPtr build(tk::BuildContext&) override {
    // Until the first mouse entry there is no portal, fade or timer for this view. The flag never
    // goes back to false, so the full tooltip then stays in place.
    if (entered_) {
      auto tip = tk::mk<Tooltip>(view().message, view().child);
      tip->preferBelow = true;
      tip->triggerMode = TooltipTrigger::longPress;
      return tip;
    }
    tk::SemanticsConfiguration c;
    c.tooltip = view().message;
    auto region = tk::mk<tk::MouseRegion>(tk::mk<tk::Semantics>(c, view().child));
    region->opaque = true;
    region->onEnter = [this](const tk::PointerEvent&) {
      if (!entered_) setState([&] { entered_ = true; });
    };
    return region;
  }

 private:
  bool entered_ = false;
};

}  // namespace

std::unique_ptr<tk::StateBase> TooltipText::createState() const { return std::make_unique<TooltipTextState>(); }
std::unique_ptr<tk::StateBase> HoverTooltip::createState() const { return std::make_unique<HoverTooltipState>(); }

}  // namespace tessel
