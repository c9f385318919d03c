/*
 * Shows the first client notice as a line of text that scrolls without end, and takes up no room
 * while there is none. A notice goes from the provider through onNotices and applyNotices into the
 * text; after the frame, measureAndStart measures it, makes an animation controller for that
 * length and rebuilds. From then on the controller drives the painter directly, so a tick repaints
 * the line without a new build. Dashboard visibility and app resume both lead to syncPlayback,
 * which decides whether the line moves. The text, the cycle width and the controller belong
 * together and are kept in the state.
 */
#include "verdane/views/dashboard/widgets/notice_bar.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/services/platform_dispatcher.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/binding.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/common/html_content/panel_text.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"

#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;

namespace {

// The text, the gap and the text again, moved left by value × cycle (the second copy starts one
// cycle after the first, so the jump back to 0 is seamless) and faded out from 78 % of the
// width; clipped to its box.
class MarqueePainter : public tk::CustomPainter {
 public:
  // The text is laid out once here, so a tick only draws it. The controller is borrowed from the
  // state and may be null, in which case the line stands still.
  MarqueePainter(QString text, tk::TextStyle style, double cycle, tk::AnimationController* controller)
      : text_(std::move(text)), style_(std::move(style)), cycle_(cycle), controller_(controller) {
    // Makes each change of the controller's value trigger a paint; shouldRepaint covers only a
    // swap of painters after a rebuild.
    repaint = controller;
    painter_.setText(tk::TextSpan(text_, style_));
    painter_.setMaxLines(1);
    painter_.layout();
  }
  void paint(tk::Canvas& c, tk::Size size) override {
    const tk::Rect box = tk::Rect::fromLTWH(0, 0, size.width, size.height);
    c.save();
    c.clipRect(box);
    // The fade erases what is already drawn, so the text needs a layer of its own; without it the
    // fade would also eat into the card behind. The two restores below close this layer and then
    // the clip.
    c.saveLayer(box, tk::Paint());
    // With a cycle of 600 and a value of 0.25 the shift is 150, so the copies start at -150 and
    // 450. Near value 1 the second copy nears 0, where the first one starts again.
    const double shift = controller_ ? controller_->value() * cycle_ : 0;
    const double y = (size.height - painter_.height()) / 2;
    for (int copy = 0; copy < 2; ++copy) painter_.paint(c, tk::Offset(copy * cycle_ - shift, y));
    tk::Paint fade;
    // dstOut removes the layer in proportion to the gradient's alpha: the transparent end keeps
    // the text, the black end erases it. At a width of 300 the fade runs from 234 to 300, and the
    // rectangle goes one pixel further to cover the edge.
    fade.blendMode = tk::BlendMode::dstOut;
    fade.shader = tk::Gradient::linear(tk::Offset(size.width * 0.78, 0), tk::Offset(size.width, 0),
                                       {tk::colors::transparent, tk::colors::black});
    c.drawRect(tk::Rect::fromLTWH(size.width * 0.78, 0, size.width * 0.22 + 1, size.height), fade);
    c.restore();
    c.restore();
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const MarqueePainter*>(&old);
    return !o || o->text_ != text_ || o->cycle_ != cycle_ || o->controller_ != controller_ || !(o->style_ == style_);
  }

 private:
  QString text_;
  tk::TextStyle style_;
  double cycle_;
  tk::AnimationController* controller_;
  tk::TextPainter painter_;
};

// Used for both measuring and painting. The two must agree, or the cycle would no longer match the
// drawn text and the gap between the copies would be wrong.
tk::TextStyle marqueeStyle(tk::BuildContext& ctx) {
  tk::TextStyle s = tessel::AppTextStyles::of(ctx, tessel::AppTextStyle::footnote);
  s.fontWeight = 500;
  s.color = tessel::Theme::of(ctx)->colorScheme()->onSurfaceVariant;
  return s;
}

class ScrollingNoticeBarState : public tk::TickerProviderState<ScrollingNoticeBar>, public tk::PlatformObserver {
 public:
  void didChangeDependencies() override {
    tk::TickerProviderState<ScrollingNoticeBar>::didChangeDependencies();
    // This method can run again whenever a dependency changes; the guard keeps the observer and
    // the listeners from being registered twice. If no container was found, the next call tries
    // again.
    if (container_) return;
    container_ = tk::ProviderScope::containerOf(context());
    if (!container_) return;
    if (tk::Binding* b = tk::Binding::instance()) {
      binding_ = b;
      b->platform().addObserver(this);
    }
    notices_ = container_->listen(
        clientNoticesProvider,
        [this](const auto&, const sc::AsyncValue<QList<Json>>& next) { onNotices(next); },
        {.fireImmediately = true, .onError = {}});
    // The immediate first call finds no controller yet and does nothing; measureAndStart reads the
    // same provider itself once it has made one.
    active_ = container_->listen(
        dashboardUiActiveProvider, [this](const auto&, const bool& next) { syncPlayback(next); },
        {.fireImmediately = true, .onError = {}});
  }
  // Listeners and observer go first so that nothing calls back into a state being torn down. The
  // controller must go before the base class is disposed, because this state is its ticker
  // provider.
  void dispose() override {
    notices_ = {};
    active_ = {};
    if (binding_) binding_->platform().removeObserver(this);
    controller_.reset();
    *alive_ = false;
    tk::TickerProviderState<ScrollingNoticeBar>::dispose();
  }

  void didChangeAppLifecycleState(tk::AppLifecycleState s) override {
    if (!controller_) return;
    if (s == tk::AppLifecycleState::resumed) {
      // Resuming asks for the dashboard's state again, so a line on a hidden dashboard stays
      // stopped.
      if (!text_.isEmpty()) syncPlayback(dashboardActive());
    } else if (s == tk::AppLifecycleState::paused || s == tk::AppLifecycleState::inactive) {
      controller_->stop();
    }
  }

  ViewPtr build(tk::BuildContext& ctx) override {
    if (loading_ || text_.isEmpty()) return tk::SizedBox::shrink();
    const tessel::ColorScheme& scheme = *tessel::Theme::of(ctx)->colorScheme();
    const bool dark = tessel::Theme::of(ctx)->brightness() == tessel::Brightness::dark;
    auto megaphone = mk<tessel::GlyphIcon>(DashboardGlyphs::notice());
    megaphone->size = 14;
    megaphone->color = scheme.primary;
    auto divider = mk<tk::ColoredBox>(scheme.outlineVariant.withOpacity(dark ? 0.35 : 0.28), tk::SizedBox::expand());
    auto chevron = mk<tessel::GlyphIcon>(DashboardGlyphs::chevronRight());
    chevron->size = 16;
    chevron->color = scheme.onSurfaceVariant.withOpacity(0.45);
    // Before the first measurement the controller is null and the cycle is the default, so a new
    // text first appears standing still.
    auto marquee = mk<tk::CustomPaint>(std::make_shared<MarqueePainter>(text_, marqueeStyle(ctx), cycleWidth_, controller_.get()));
    auto row = mk<tk::Row>(tk::Views{mk<tk::SizedBox>(10, -1), megaphone, mk<tk::SizedBox>(10, -1),
                                     mk<tk::SizedBox>(1, 16, divider), mk<tk::SizedBox>(2, -1),
                                     tk::Expanded(mk<tk::SizedBox>(-1, ScrollingNoticeBar::kHeight, mk<tk::RepaintBoundary>(marquee))),
                                     chevron, mk<tk::SizedBox>(10, -1)});
    auto card = mk<DashboardCard>(mk<tk::SizedBox>(-1, ScrollingNoticeBar::kHeight, row));
    card->padding = tk::EdgeInsets::all(0);
    card->stadium = true;
    // The line is painted straight onto a canvas, so the card's label carries the whole text for
    // accessibility.
    card->semanticLabel = text_;
    card->onTap = [this] { openNoticePage(); };
    return mk<tk::RepaintBoundary>(card);
  }

 private:
  bool dashboardActive() const { return container_ && container_->read(dashboardUiActiveProvider); }

  // An error clears the text and hides the bar. A first load without a value changes nothing, so
  // the bar stays hidden; otherwise only a data state is applied.
  void onNotices(const sc::AsyncValue<QList<Json>>& next) {
    if (next.hasError()) {
      if (!mounted()) return;
      setState([&] {
        text_.clear();
        loading_ = false;
        controller_.reset();
      });
      return;
    }
    if (next.isLoading() && !next.hasValue()) return;
    if (next.isData() && next.hasValue()) applyNotices(*next.valueOrNone());
  }

  void applyNotices(const QList<Json>& notices) {
    std::optional<QString> text;
    if (!notices.isEmpty()) {
      const Json& first = notices.first();
      auto it = first.find("content");
      // A first notice with no content, with content that is not a string or with only white space
      // yields an empty text, which hides the bar; later notices are not tried.
      QString content = it != first.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()).trimmed() : QString();
      if (!content.isEmpty()) text = html::noticePlainText(content);
    }
    const QString shown = text.value_or(QString());
    // The same text again must not restart a moving line. While loading_ is still set the result
    // passes even if empty, so that the flag gets cleared.
    if (shown == text_ && !loading_) return;
    setState([&] {
      text_ = shown;
      loading_ = false;
    });
    if (!text_.isEmpty()) measureAndStart();
  }

  void measureAndStart() {
    std::weak_ptr<bool> alive = alive_;
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      // The state may be gone by the time the frame ends. The flag is tested first because
      // mounted() and text_ already reach through this.
      if (alive.expired() || !*alive.lock() || !mounted() || text_.isEmpty()) return;
      const double cycle = tk::TextPainter::measure(text_, marqueeStyle(context())) + ScrollingNoticeBar::kGap;
      // Written as a negation so that NaN is turned away as well as zero and negative widths.
      if (!(cycle > 0)) return;
      cycleWidth_ = cycle;
      // The duration depends on the length, so a new text gets a new controller. The setState
      // below then hands it and the new cycle to a fresh painter.
      controller_ = std::make_unique<tk::AnimationController>(this, tk::ms(noticeMarqueeDurationMs(cycle)));
      syncPlayback(dashboardActive());
      setState([] {});
    }, true);
  }

  // Can be called at any time and repeatedly: a line already moving is left alone, so it does not
  // jump back to its start.
  void syncPlayback(bool active) {
    if (!controller_) return;
    // A repeating decoration: it stands still when the system asks for reduced motion.
    const bool still = mounted() && tk::MediaQuery::disableAnimationsOf(context());
    if (active && !text_.isEmpty() && !still) {
      if (!controller_->isAnimatingNow()) {
        auto run = controller_->repeat();
        run.onSettled([] {});
      }
    } else {
      controller_->stop();
    }
  }

  void openNoticePage() {
    DashboardPagesPtr pages = dashboardPagesOf(context());
    // Without registered pages, or without a notice page among them, a tap does nothing.
    if (pages && pages->notices) showExtendPage(context(), pages->notices());
  }

  sc::Container* container_ = nullptr;
  tk::Binding* binding_ = nullptr;
  sc::Subscription notices_, active_;
  QString text_;
  bool loading_ = true;
  double cycleWidth_ = 800;
  std::unique_ptr<tk::AnimationController> controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> ScrollingNoticeBar::createState() const { return std::make_unique<ScrollingNoticeBarState>(); }

// Short texts move slower than the base pace: 600 pixels would take 21,000 ms and are raised to
// 45,000. 2,000 pixels take 70,000 ms, and 6,000 would take 210,000 and are cut to 180,000, which
// makes them move faster.
int noticeMarqueeDurationMs(double cycleWidth) {
  return std::clamp(int(std::lround(cycleWidth * 35)), 45'000, 180'000);
}

}  // namespace ks::views
