/*
 * Lays out a pill-shaped row of labels over a sliding indicator and reports presses by index.
 * Every build derives segment weights from the labels, then a target span for the indicator and a
 * target emphasis per label. When a target differs from the remembered one, the state stores what
 * is on screen as the starting point and restarts the matching animation, whose ticks rebuild the
 * view. Selection itself belongs to the owner: a press just calls `onPressed`, and the indicator
 * moves once a new `selected` comes in.
 */
#include "tessel_ui/controls/segmented_control.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "tessel_ui/surfaces/card_surface.h"
#include "tessel_ui/surfaces/press_surface.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/motion_duration.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tessel {


namespace {
// The indicator's rectangle in fractions of the inner width: left and width.
struct Span {
  double left = 0, width = 0;
};

// Keeps a from/to pair for each of two animations: `from_` and `shownTarget_` for the indicator,
// `emphasisFrom_` and `emphasisTo_` for the labels. What is drawn is interpolated between them, so
// an interrupted glide continues from where it stands.
class SegmentedState : public tk::TickerProviderState<SegmentedControlCore> {
 public:
  void initState() override {
    motion_ = std::make_unique<tk::AnimationController>(this, tk::ms(250));
    // The value 1 means arrived, so nothing is in motion before the first change of target.
    motion_->setValue(1);
    motion_->addListener([this] { if (mounted()) setState(); });
    labels_ = std::make_unique<tk::AnimationController>(this, tk::ms(250));
    labels_->setValue(1);
    labels_->addListener([this] { if (mounted()) setState(); });
  }
  void dispose() override {
    motion_.reset();
    labels_.reset();
  }

  tk::ViewPtr build(tk::BuildContext& ctx) override {
    const SegmentedControlCore& v = view();
    const ColorScheme& s = *Theme::of(ctx)->colorScheme();
    AppTextStyle kind = v.size == TonalButtonSize::compact ? AppTextStyle::footnote : AppTextStyle::subheadline;
    auto styleOf = [&](bool emphasized) {
      tk::TextStyle st = AppTextStyles::of(ctx, kind, emphasized);
      if (v.size) st.tabularFigures = true;
      return st;
    };
    double p = v.size ? 2 : 4;
    double height = v.size ? extentOf(*v.size) : 44;
    std::vector<double> weights(v.labels.size(), 1.0);
    std::optional<double> width;
    if (v.size && !v.expanded) {
      const Measure& m = MeasureScope::of(ctx);
      // Measured in the emphasized style whatever is selected, so that moving the selection does
      // not resize the control. A text 40.2 wide counts as 41 + 28 = 69.
      for (size_t i = 0; i < v.labels.size(); ++i) weights[i] = std::ceil(m.computeTextSize({v.labels[i], styleOf(true)}).width) + 28;
      width = std::accumulate(weights.begin(), weights.end(), 0.0) + 2 * p;
    }
    double total = std::accumulate(weights.begin(), weights.end(), 0.0);

    // The indicator glides from where it is to the new target.
    std::optional<Span> target;
    // A positive total rules out dividing by zero when there are no labels. `selected` must be a
    // valid index into them, as it is used unchecked below.
    if (v.selected && total > 0) {
      double before = std::accumulate(weights.begin(), weights.begin() + *v.selected, 0.0);
      // With weights 60, 90 and 50 and the second selected, the span is left 60/200 = 0.3 and
      // width 90/200 = 0.45.
      target = Span{before / total, weights[size_t(*v.selected)] / total};
    }
    motion_->duration = motionDurationOf(ctx, tk::ms(250));
    if (target && (!shownTarget_ || target->left != shownTarget_->left || target->width != shownTarget_->width)) {
      // current() reads both the old target and the running animation, so it must come before the
      // next two lines. On first display the start equals the target and the indicator stands
      // still.
      from_ = shownTarget_ ? current() : *target;
      shownTarget_ = target;
      motion_->forward(0.0);
    }
    // Forgetting the target makes the next selection appear in place instead of gliding from the
    // former one.
    if (!target) shownTarget_.reset();

    // Each label's share of the emphasized look, gliding linearly from where it stands.
    labels_->duration = motion_->duration;
    std::vector<double> emphasis(v.labels.size());
    for (size_t i = 0; i < v.labels.size(); ++i) emphasis[i] = v.selected && *v.selected == int(i) ? 1 : 0;
    if (emphasisTo_.size() != emphasis.size()) {
      emphasisFrom_ = emphasisTo_ = emphasis;  // first display, or other segments: stand at once
    } else if (emphasisTo_ != emphasis) {
      // Taken before `emphasisTo_` is replaced and the animation restarts, or the labels would
      // jump.
      emphasisFrom_ = currentEmphasis();
      emphasisTo_ = emphasis;
      labels_->forward(0.0);
    }
    const std::vector<double> shown = currentEmphasis();

    bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
    tk::Views segments;
    for (size_t i = 0; i < v.labels.size(); ++i) {
      bool sel = v.selected && *v.selected == int(i);
      tk::TextStyle regular = styleOf(false), emphasized = styleOf(true);
      regular.color = s.onSurfaceVariant;
      emphasized.color = s.onPrimary;
      // Colour and text style blend together, so a label passes gradually from the regular look to
      // the emphasized one and back.
      auto label = tk::mk<tk::Text>(v.labels[i], tk::TextStyle::lerp(regular, emphasized, shown[i]));
      label->maxLines = 1;
      label->softWrap = false;
      label->overflow = tk::TextOverflow::ellipsis;
      auto surface = tk::mk<PressSurface>(tk::mk<tk::Center>(label));
      surface->customBorder = AppShape::all(1000);
      surface->look = sel ? PressLook::none : PressLook::ink;
      surface->selected = sel;
      surface->ringStandsOff = sel;
      surface->reportsHover = false;
      surface->hoverFill = false;
      surface->childFills = true;
      auto report = v.onPressed;
      int index = int(i);
      // The selected segment gets an empty handler, so pressing it again reports nothing. The
      // others capture the callback and their index by value and not this state.
      surface->onPressed = sel ? tk::Fn<void()>([] {}) : tk::Fn<void()>([report, index] { if (report) report(index); });
      // Flex factors are integers, so weights are scaled first: 1 becomes 1000 and 69 becomes
      // 69000.
      segments.push_back(tk::Expanded(surface, int(std::lround(weights[i] * 1000))));
    }
    tk::Views layers;
    if (shownTarget_) {
      Span span = current();
      // The span is in fractions, and the pixel width is known only at layout. In right-to-left
      // text the position is mirrored: left 0 and width 0.25 in a width of 400 put the pill at
      // 300. It is added before the row, so the labels paint over it.
      layers.push_back(tk::mk<tk::LayoutBuilder>(tk::LayoutBuilder::BuilderFn(
          [span, rtl, s](tk::BuildContext&, const tk::BoxConstraints& c) -> tk::ViewPtr {
            double w = c.maxWidth;
            double left = rtl ? w * (1 - span.left - span.width) : w * span.left;
            tk::BoxDecoration d;
            d.color = s.primary;
            d.shape = tk::BoxShape::superellipse;
            d.borderRadius = tk::BorderRadius::circular(1000);
            auto pill = tk::mk<tk::DecoratedBox>(d);
            return tk::mk<tk::Stack>(tk::Views{tk::Positioned({.left = left, .top = 0, .width = w * span.width, .height = c.maxHeight}, pill)});
          })));
    }
    if (rtl) std::reverse(segments.begin(), segments.end());  // the first segment at the start edge
    auto row = tk::mk<tk::Row>(segments);
    row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    layers.push_back(row);
    auto stack = tk::mk<tk::Stack>(layers);
    stack->fit = tk::StackFit::expand;
    tk::BoxDecoration bg;
    bg.color = surfaceLevelColorOf(SurfaceScope::raisedOf(ctx), s);
    bg.shape = tk::BoxShape::superellipse;
    bg.borderRadius = tk::BorderRadius::circular(1000);
    auto box = tk::mk<tk::DecoratedBox>(bg, tk::mk<tk::Padding>(tk::EdgeInsets::all(p), stack));
    return tk::mk<tk::SizedBox>(width.value_or(-1), height, tk::ClipRSuperellipse(tk::BorderRadius::circular(1000), box));
  }

 private:
  // The span drawn at this moment. Going from left 0 to 0.5 with an eased progress of 0.8, it
  // stands at 0.4.
  Span current() const {
    if (!shownTarget_) return {};
    double t = tk::curves::easeOutCubic->transform(motion_->value());
    return {from_.left + (shownTarget_->left - from_.left) * t, from_.width + (shownTarget_->width - from_.width) * t};
  }
  std::vector<double> currentEmphasis() const {
    double t = labels_->value();
    std::vector<double> r(emphasisTo_.size());
    // Both vectors have the same length, because build resets them together when the number of
    // labels changes.
    for (size_t i = 0; i < r.size(); ++i) r[i] = emphasisFrom_[i] + (emphasisTo_[i] - emphasisFrom_[i]) * t;
    return r;
  }
  std::unique_ptr<tk::AnimationController> motion_, labels_;
  std::vector<double> emphasisFrom_, emphasisTo_;
  std::optional<Span> shownTarget_;
  Span from_;
};
}  // namespace

std::unique_ptr<tk::StateBase> SegmentedControlCore::createState() const { return std::make_unique<SegmentedState>(); }

}  // namespace tessel
