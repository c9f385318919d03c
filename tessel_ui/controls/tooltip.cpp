/*
 * Wraps a child in the toolkit's raw tooltip with the kit's colours, delays and fades, and adds
 * two states that decide when such a tooltip exists at all. One starts with the bare text, learns
 * during painting whether its lines were cut, and adds or removes the tooltip after the frame. The
 * other starts with a plain mouse region and swaps in the tooltip on the first hover. Both leave
 * the drawing to the same tooltip view.
 */
#include "tessel_ui/controls/tooltip.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/align.h"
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
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

tk::ViewPtr Tooltip::build(tk::BuildContext& ctx) const {
  // Without a message no wrapper is built at all; TooltipTextState relies on this when it finds no
  // text to show.
  if (message.isEmpty()) return child;
  ThemeDataPtr theme = Theme::of(ctx);
  // The builder below can run after this view has been replaced, so it captures the theme and the
  // text by value.
  const QString text = message;
  auto tip = tk::mk<tk::RawTooltip>(
      [theme, text](tk::BuildContext&, tk::Animation* fade) -> tk::ViewPtr {
        // A small translucent grey box in light themes, a light one in dark themes.
        const bool dark = theme->brightness() == Brightness::dark;
        tk::TextStyle style = AppTextStyles::resolve(*theme, AppTextStyle::subheadline);
        style.color = dark ? tk::Color(1, 0, 0, 0) : tk::Color(1, 1, 1, 1);
        style.fontSize = 12;
        tk::ShapeDecoration d;
        // The alpha 0xE6 is 230 of 255, so both boxes are about 90% opaque.
        d.color = tk::Color::fromARGB32(dark ? 0xE6FFFFFFu : 0xE6616161u);
        d.shape = std::make_shared<tk::RoundedSuperellipseBorder>(tk::BorderSide::none(), tk::BorderRadius::circular(4));
        auto label = tk::mk<tk::Center>(tk::mk<tk::Text>(text, style));
        label->widthFactor = 1;
        label->heightFactor = 1;
        auto box = tk::mk<tk::ShapeDecoratedBox>(d, tk::mk<tk::Padding>(tk::EdgeInsets::only(8, 4, 8, 4), label));
        auto tall = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, 24, tk::kInfinity}, box);
        // Sets the captured theme again, so the tip has the child's theme wherever it is built.
        return tk::mk<Theme>(theme, tk::FadeTransition(fade, tall));
      },
      child);
  if (!excludeFromSemantics) tip->semanticsTooltip = message;
  tip->hoverDelay = tk::Duration(0);
  tip->touchDelay = tk::ms(1500);
  tip->dismissDelay = tk::ms(100);
  tip->tapToDismiss = true;
  tip->triggerMode = triggerMode;
  tip->enableFeedback = true;
  tip->fadeIn = motionDurationOf(ctx, tk::ms(150));
  tip->fadeOut = motionDurationOf(ctx, tk::ms(75));
  // Built once and shared by all tooltips.
  static const tk::CurvePtr ease = std::make_shared<tk::Cubic>(0.4, 0.0, 0.2, 1.0);
  tip->curve = ease;
  tip->preferBelow = preferBelow;
  return tip;
}

// ---------------------------------------------------------------------------------------
// Tooltip texts

namespace {

// After painting its child, tells whether the paragraph below it ran past its line limit (a text
// merely wider or taller than its box is not cut).
class RenderCutReporter : public tk::RenderProxyBox {
 public:
  // Called from inside paint(), so the receiver must put off any rebuild.
  std::function<void(bool)> onCut;
  void paint(tk::PaintingContext& ctx, tk::Offset offset) override {
    tk::RenderProxyBox::paint(ctx, offset);
    // The paragraph may sit beneath several proxy boxes; the walk stops at the first box that
    // isn't one. If that is no paragraph, the text counts as not cut.
    tk::RenderObject* r = child_;
    while (auto* proxy = dynamic_cast<tk::RenderProxyBox*>(r)) r = proxy->child();
    auto* paragraph = dynamic_cast<tk::RenderParagraph*>(r);
    const bool cut = paragraph && paragraph->painter().didExceedMaxLines();
    // Only changes are reported. Both this flag and the state's `cut_` start as false, so text
    // that fits never causes a rebuild.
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
    // Shares the update path, so a new render object has its callback before its first paint.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderCutReporter&>(r).onCut = onCut;
  }
};

class TooltipTextState : public tk::State<TooltipText> {
 public:
  // Tells a post-frame callback still in the queue that this state is gone.
  void dispose() override { *alive_ = false; }
  tk::ViewPtr build(tk::BuildContext&) override {
    tk::ViewPtr content = tk::mk<CutReporter>([this](bool cut) { handleCut(cut); }, view().text);
    if (!cut_) return content;
    const auto* text = dynamic_cast<const tk::Text*>(view().text.get());
    // An explicit message wins, then the plain text of the view's own Text, whether span or
    // string. Any other view gives an empty message and so no tooltip.
    QString message = view().message ? *view().message : text ? (text->span ? text->span->toPlainText() : text->data) : QString();
    auto tip = tk::mk<Tooltip>(message, content);
    tip->preferBelow = false;
    tip->triggerMode = TooltipTrigger::longPress;
    return tip;
  }

 private:
  // Several reports in one frame make one rebuild after it.
  void handleCut(bool cut) {
    // A value already pending means a callback is queued; the newer report just overwrites it, so
    // true followed by false ends as false.
    const bool waiting = pending_.has_value();
    pending_ = cut;
    if (waiting) return;
    // The callback holds its own reference to the flag, so it can check it without touching
    // `this`, which may have been destroyed.
    auto alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      if (!*alive) return;
      const bool v = *pending_;
      pending_.reset();
      // The reporter may repeat what is already known, for instance when it is created anew inside
      // the tooltip; an equal value must not rebuild again.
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
    // Never reset, so the tooltip stays in place after the first hover.
    if (entered_) {
      auto tip = tk::mk<Tooltip>(view().message, view().child);
      tip->preferBelow = true;
      tip->triggerMode = TooltipTrigger::longPress;
      return tip;
    }
    tk::SemanticsConfiguration c;
    // Offers the message to assistive technology before any hover; afterwards the tooltip supplies
    // it.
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
