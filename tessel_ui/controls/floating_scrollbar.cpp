/*
 * Stacks the scrollbar and its child under a pill placed at the computed centre of the thumb.
 * Scrub reports from the bar drive two flags, one keeping the pill in the tree and one giving its
 * fade a target. Controller notifications rebuild the stack while the pill is in the tree, so it
 * follows the thumb. The pill's height is measured during layout and handed back after the frame,
 * so its placement settles one rebuild later.
 */
#include "tessel_ui/controls/floating_scrollbar.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/rendering/proxy_box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "platform/toolkit/widgets/tween_animation_builder.h"
#include "platform/toolkit/widgets/opacity.h"
#include "tessel_ui/controls/scroll.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

// Works out the thumb from the scroll metrics alone. With a viewport and height of 600, extents 0
// to 1400 and no insets, the share is 600 / 2000 = 0.3 and the thumb 180 long; at 350 pixels the
// fraction is 0.25 and the centre 0.25 * 420 + 90 = 195.
double scrollbarThumbCenter(const tk::ScrollPosition& p, const tk::EdgeInsets& insets, double height) {
  const double t = insets.top, b = insets.bottom;
  const double range = p.maxScrollExtent() - p.minScrollExtent();
  // Overscroll is held at the ends, and a view with nothing to scroll gives 0 instead of a
  // division by zero.
  double f = range > 0 ? std::clamp((p.pixels() - p.minScrollExtent()) / range, 0.0, 1.0) : 0;
  const double content = p.maxScrollExtent() + p.viewportDimension() - (t + b);
  const double share = content > 0 ? std::clamp((p.viewportDimension() - (t + b)) / content, 0.0, 1.0) : 1;
  const double track = height - (t + b);
  // At least 48 long, yet no longer than the track, and 0 when the insets use up the whole height.
  const double thumb = std::clamp(std::max(share * track, 48.0), 0.0, std::max(0.0, track));
  // These directions begin at the far end of the track, so the fraction is mirrored.
  if (p.axisDirection == tk::AxisDirection::up || p.axisDirection == tk::AxisDirection::left) f = 1 - f;
  return t + f * (track - thumb) + thumb / 2;
}

namespace {

// Reports its child's size after the frame whenever it changed.
class RenderMeasureSize : public tk::RenderProxyBox {
 public:
  std::function<void(tk::Size)> onChange;
  void performLayout() override {
    tk::RenderProxyBox::performLayout();
    // Stops the cycle in which a report causes a rebuild, the rebuild a layout, and the layout
    // another report.
    if (last_ && *last_ == size) return;
    last_ = size;
    // The receiver calls setState, which has to wait until layout is over. Callback and size are
    // copied because this render object may be gone by then.
    auto report = onChange;
    const tk::Size s = size;
    tk::Scheduler::instance().addPostFrameCallback([report, s](tk::Duration) {
      if (report) report(s);
    });
  }

 private:
  std::optional<tk::Size> last_;
};

class MeasureSize : public tk::SingleChildRenderObjectView {
 public:
  MeasureSize(std::function<void(tk::Size)> onChange, tk::ViewPtr child)
      : SingleChildRenderObjectView(std::move(child)), onChange(std::move(onChange)) {}
  std::function<void(tk::Size)> onChange;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext& ctx) const override {
    auto r = std::make_unique<RenderMeasureSize>();
    // Creation goes through the update path, so the callback is set before the first layout.
    updateRenderObject(ctx, *r);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override {
    static_cast<RenderMeasureSize&>(r).onChange = onChange;
  }
};

tk::ViewPtr hintPill(tk::BuildContext& ctx, const QString& label, std::optional<double> rate) {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  tk::TextStyle style = TextStyleExtension::toTabular(AppTextStyles::of(ctx, AppTextStyle::footnote, true));
  style.color = s.onSurface;
  tk::Views parts{tk::mk<tk::Text>(label, style)};
  // Full speed needs no mark; a rate of 0.25 adds "0.25×" after the label.
  if (rate && *rate < 1) {
    tk::TextStyle rs = style;
    rs.color = s.onSurfaceVariant;
    auto r = tk::mk<tk::Text>(QString::number(*rate, 'g', 6) + QChar(0x00D7), rs);
    r->key = tk::valueKey("scrollbarScrubRate");
    parts.push_back(r);
  }
  auto row = tk::mk<tk::Row>(std::move(parts));
  row->mainAxisSize = tk::MainAxisSize::min;
  row->spacing = 6;
  tk::ShapeDecoration d;
  d.color = surfaceLevelColorOf(s.isDark() ? SurfaceLevel::block : SurfaceLevel::card, s);
  d.shape = AppShape::all(1000);
  d.shadows = {tk::BoxShadow{s.shadow.withOpacity(0.12), {0, 4}, 16, 0}};
  auto pill = tk::mk<tk::ShapeDecoratedBox>(d, tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(12, 6), row));
  pill->key = tk::valueKey("scrollbarHintPill");
  return pill;
}

class FloatingScrollbarState : public tk::State<FloatingScrollbar> {
 public:
  void initState() override { listen(view().controller); }
  void didUpdateView(const tk::View& oldView) override {
    const auto& old = static_cast<const FloatingScrollbar&>(oldView);
    // The old listener goes first, because listen overwrites the single token_ that removal needs.
    if (old.controller != view().controller) {
      unlisten(old.controller);
      listen(view().controller);
    }
  }
  void dispose() override {
    hideTimer_.cancel();
    *alive_ = false;
    unlisten(view().controller);
  }
  tk::ViewPtr build(tk::BuildContext&) override {
    return tk::mk<tk::LayoutBuilder>([this](tk::BuildContext& ctx, const tk::BoxConstraints& c) { return layout(ctx, c); });
  }

 private:
  tk::ViewPtr layout(tk::BuildContext& ctx, const tk::BoxConstraints& c) {
    const auto& v = view();
    const double bottom = BuildContextExtension::bottomInset(ctx);
    const double right = isTouchPlatform(Theme::of(ctx)->platform()) ? 40 : 20;
    // The room the ambient kit behaviour keeps free at the ends of the track.
    const tk::EdgeInsets room = ScrollConfiguration::of(ctx).value_or(BaseScrollBehavior{}).padding;
    std::optional<QString> label;
    double top = 0;
    // While the controller has no clients, or the content does not scroll, the label stays empty
    // and an empty box stands in for the pill.
    if (pillActive_ && v.controller && v.controller->hasClients()) {
      const tk::ScrollPosition& p = v.controller->position();
      if (p.maxScrollExtent() > p.minScrollExtent()) {
        const double fraction = std::clamp((p.pixels() - p.minScrollExtent()) / (p.maxScrollExtent() - p.minScrollExtent()), 0.0, 1.0);
        if (v.labelBuilder) label = v.labelBuilder(fraction);
        const double available = std::max(0.0, c.maxHeight - bottom - 8);
        const tk::EdgeInsets insets = scrollbarInsets(ctx, room);
        const double centre = scrollbarThumbCenter(p, insets, c.maxHeight);
        const double half = pillHeight_ / 2;
        // Keeps the whole pill above the bottom inset and its margin: with 400 available and a
        // pill 30 high, the centre stays within 15 to 385. The inner max keeps the upper bound
        // from dropping below the lower one, which std::clamp does not allow.
        top = std::clamp(centre, half, std::max(half, available - half));
      }
    }
    auto bar = tk::mk<Scrollbar>(v.controller, v.child);
    bar->thumbVisible = v.thumbVisible;
    bar->padding = room;
    bar->onScrub = [this](std::optional<double> r) { handleScrub(r); };
    bar->ownBar = true;
    tk::Views layers{bar};
    if (pillActive_) {
      tk::ViewPtr content = label ? tk::ViewPtr(tk::mk<MeasureSize>(
                                        [this](tk::Size s) {
                                          // Only the height enters the placement, so a label that
                                          // merely changes the width sets no state.
                                          if (*alive_ && mounted() && s.height != pillHeight_) setState([&] { pillHeight_ = s.height; });
                                        },
                                        hintPill(ctx, *label, rate_)))
                                  : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 0));
      const bool visible = pillVisible_;
      // The builder animates towards its target, so flipping pillVisible_ is all it takes to fade
      // either way.
      auto fade = tk::mk<tk::TweenAnimationBuilder<double>>(
          visible ? 1.0 : 0.0, tk::ms(150),
          [](tk::BuildContext&, const double& o, const tk::ViewPtr& child) -> tk::ViewPtr { return tk::mk<tk::Opacity>(o, child); });
      fade->child = content;
      // Takes the pill out of the tree once it has faded out. A drag begun during the fade has set
      // pillVisible_ again, and then the pill stays.
      fade->onEnd = [this] {
        if (*alive_ && mounted() && !pillVisible_ && pillActive_) setState([&] { pillActive_ = false; });
      };
      // `top` is the pill's centre, hence the shift up by half its own height. Ignoring pointers
      // leaves drags and taps to what lies below.
      auto shifted = tk::mk<tk::FractionalTranslation>(tk::Offset{0, -0.5}, tk::mk<tk::IgnorePointer>(fade));
      layers.push_back(tk::Positioned(tk::PositionedArgs{std::nullopt, top, right, std::nullopt, std::nullopt, std::nullopt}, shifted));
    }
    auto stack = tk::mk<tk::Stack>(std::move(layers));
    stack->clip = tk::Clip::hardEdge;
    return stack;
  }

  void handleScrub(std::optional<double> rate) {
    // Each report drops a pending hide, so taking the thumb again within 500 ms keeps the pill up.
    hideTimer_.cancel();
    if (!rate) {
      // The rate disappears at once, while the label stays until the timer fires.
      setState([&] { rate_.reset(); });
      hideTimer_ = rt::Timer::once(rt::Millis(500), [this, alive = alive_] {
        if (*alive && mounted()) setState([&] { pillVisible_ = false; });
      });
      return;
    }
    if (!pillActive_) {
      // The pill first enters the tree with a target of 0, and the callback after that frame
      // raises it to 1. Built with 1 straight away, it would have no lower value to fade in from.
      setState([&] {
        rate_ = rate;
        pillVisible_ = false;
        pillActive_ = true;
      });
      tk::Scheduler::instance().addPostFrameCallback([this, alive = alive_](tk::Duration) {
        if (*alive && mounted() && pillActive_) setState([&] { pillVisible_ = true; });
      }, true);
    } else {
      setState([&] {
        rate_ = rate;
        pillVisible_ = true;
      });
    }
  }

  // The pill's place and label depend on the scroll position; without a pill, scrolling causes no
  // rebuild here.
  void listen(tk::ScrollController* c) {
    if (c) token_ = c->addListener([this] {
      if (pillActive_ && mounted()) setState();
    });
  }
  void unlisten(tk::ScrollController* c) {
    if (c && token_) c->removeListener(token_);
    token_ = 0;
  }

  // Active means the pill is in the tree, visible is the target of its fade; active outlasts
  // visible by the length of the fade-out.
  bool pillVisible_ = false, pillActive_ = false;
  std::optional<double> rate_;
  // Zero until the first measurement, then kept between drags, so a later pill starts from the
  // last known height.
  double pillHeight_ = 0;
  rt::Timer hideTimer_;
  int token_ = 0;
  // The hide timer and the post-frame callback in handleScrub hold their own copy, so they can see
  // that the state was disposed before they touch it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<tk::StateBase> FloatingScrollbar::createState() const { return std::make_unique<FloatingScrollbarState>(); }

}  // namespace tessel
