/*
 * Draws the fading gradient behind a header, assembles a sheet's drag handle and tool bar, and
 * shifts a sheet page's foot up by the lift its sheet publishes. The gradient stops are computed
 * apart from the painter, which asks for them at each paint with the height it is given. The lift
 * goes from SheetOverhangScope through SheetOverhangLift into a render object that listens to the
 * notifier while attached, so a new value only asks for a repaint. Painting, hit testing and the
 * paint transform read the same offset and must stay in step.
 */
#include "tessel_ui/shell/floating_header.h"

#include "platform/toolkit/painting/canvas.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_paint.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/ignore_pointer.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/theme/context.h"

#include <QTransform>

namespace tessel {

// The solid part ends at fraction c, and nine samples of an ease curve run from there to the
// bottom. With total 100, extent 20 and fraction 0.5, c is 80 * 0.5 / 100 = 0.4, so alpha holds
// 0.9 down to 0.4, is 0.45 at 0.7 and reaches 0 at 1. A total of zero or less gives no stops,
// which also keeps the division below valid.
std::vector<std::pair<double, double>> floatingHeaderStops(double total, double scrimExtent, double solidFraction) {
  std::vector<std::pair<double, double>> stops;
  if (total <= 0) return stops;
  // An extent larger than the total would make the fraction negative; the clamp then starts the
  // fade at the top edge.
  const double c = std::clamp((total - scrimExtent) * solidFraction / total, 0.0, 1.0);
  stops.push_back({0.0, 0.9});
  const tk::Cubic ease(0.42, 0, 0.58, 1);
  // The sample at k = 0 repeats 0.9 at c, which is what keeps the stretch from 0 to c flat.
  for (int k = 0; k <= 8; ++k) stops.push_back({c + (1 - c) * k / 8.0, 0.9 * (1 - ease.transform(k / 8.0))});
  return stops;
}

namespace {
class ScrimPainter : public tk::CustomPainter {
 public:
  ScrimPainter(tk::Color color, double solid, double extent) : color(color), solid(solid), extent(extent) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    std::vector<tk::Color> colors;
    std::vector<double> offsets;
    for (auto [at, alpha] : floatingHeaderStops(size.height, extent, solid)) {
      offsets.push_back(at);
      colors.push_back(color.withOpacity(alpha));
    }
    // A box without height yields no stops, and there is no gradient to build from an empty list.
    if (offsets.empty()) return;
    tk::Paint p;
    p.shader = tk::Gradient::linear({0, 0}, {0, size.height}, colors, offsets);
    canvas.drawRect(tk::Rect::fromOffsetSize({}, size), p);
  }
  // A painter of another type counts as changed. The size is not compared, because paint works out
  // the stops from the size it receives.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    auto* o = dynamic_cast<const ScrimPainter*>(&old);
    return !o || !(o->color == color) || o->solid != solid || o->extent != extent;
  }
  tk::Color color;
  double solid, extent;
};
}  // namespace

tk::ViewPtr FloatingHeader::build(tk::BuildContext&) const {
  auto scrim = tk::mk<tk::IgnorePointer>(tk::mk<tk::CustomPaint>(std::make_shared<ScrimPainter>(color, solidFraction, scrimExtent)));
  tk::PositionedArgs at;
  at.left = at.top = at.right = 0;
  // The negative inset stretches the scrim below the child's bottom edge, so the stack must not
  // clip or the fade would be cut off there.
  at.bottom = -scrimExtent;
  auto stack = tk::mk<tk::Stack>(tk::Views{tk::Positioned(at, scrim), child});
  stack->clip = tk::Clip::none;
  return stack;
}

tk::ViewPtr SheetDragHandle::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = BuildContextExtension::colorScheme(ctx);
  tk::BoxDecoration bar;
  bar.color = s.onSurfaceVariant;
  bar.borderRadius = tk::BorderRadius::circular(2);
  bar.shape = tk::BoxShape::superellipse;
  auto handle = tk::mk<tk::SizedBox>(28, 4, tk::mk<tk::DecoratedBox>(bar));
  return tk::mk<tk::Padding>(tk::EdgeInsets{0, 6, 0, 0}, tk::mk<tk::Center>(handle));
}

tk::ViewPtr SheetToolBar::build(tk::BuildContext& ctx) const {
  // A page of a paged sheet gets the spacer: its sheet draws the handle.
  const bool handle = isBottomSheet && !isSheetPage(ctx);
  // The handle is 6 of padding plus 4 of bar, as high as the spacer, so the bar sits at the same
  // height either way and the column stays 10 + 48 + 10 = 68.
  tk::ViewPtr top = handle ? tk::ViewPtr(tk::mk<SheetDragHandle>()) : tk::ViewPtr(tk::mk<tk::SizedBox>(0, 10));
  auto col = tk::mk<tk::Column>(tk::Views{top, tk::mk<tk::SizedBox>(tk::kInfinity, 48, bar), tk::mk<tk::SizedBox>(0, 10)});
  col->mainAxisSize = tk::MainAxisSize::min;
  col->crossAxisAlignment = tk::CrossAxisAlignment::center;
  if (!isBottomSheet) return col;
  // A drag starting anywhere on the bar, also between its buttons, reaches the sheet.
  auto area = tk::mk<tk::GestureDetector>(col);
  area->behavior = tk::HitTestBehavior::opaque;
  return area;
}

const tk::ValueNotifier<double>* SheetOverhangScope::of(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<SheetOverhangScope>();
  return s ? s->lift : nullptr;
}

// Gives false outside any sheet too, so a caller can't tell a missing scope from a sheet that fits
// its content.
bool SheetOverhangScope::fillsDetentOf(tk::BuildContext& ctx) {
  const auto* s = ctx.dependOn<SheetOverhangScope>();
  return s && !s->fitsContent;
}

// Moves the subscription from the old notifier to the new one. While detached it only stores the
// pointer, and attach subscribes later; the same pointer returns early and keeps the running
// subscription.
void RenderSheetOverhangLift::setLift(const tk::ValueNotifier<double>* lift) {
  if (lift == lift_) return;
  const bool wasAttached = attached();
  if (wasAttached && lift_ && token_) const_cast<tk::ValueNotifier<double>*>(lift_)->removeListener(token_);
  // Zero stands for no subscription. Clearing it here keeps the old notifier's token from being
  // used on the new one.
  token_ = 0;
  lift_ = lift;
  if (wasAttached && lift_) token_ = const_cast<tk::ValueNotifier<double>*>(lift_)->addListener([this] { markNeedsPaint(); });
  markNeedsPaint();
}

void RenderSheetOverhangLift::attach(tk::PipelineOwner* owner) {
  RenderProxyBox::attach(owner);
  if (lift_) token_ = const_cast<tk::ValueNotifier<double>*>(lift_)->addListener([this] { markNeedsPaint(); });
}

void RenderSheetOverhangLift::detach() {
  // The listener captures this, so it must not outlive the attachment; attach takes a fresh token
  // if the object is put back into a tree.
  if (lift_ && token_) const_cast<tk::ValueNotifier<double>*>(lift_)->removeListener(token_);
  token_ = 0;
  RenderProxyBox::detach();
}

void RenderSheetOverhangLift::paint(tk::PaintingContext& ctx, tk::Offset o) {
  if (child_) ctx.paintChild(child_, o + tk::Offset(0, -offset()));
}

bool RenderSheetOverhangLift::hitTestChildren(tk::HitTestResult& r, tk::Offset position) {
  if (!child_) return false;
  // Uses the same shift as paint, so a touch lands on the child where it is seen and not where it
  // was laid out.
  return r.addWithPaintOffset(tk::Offset(0, -offset()), position, [this](tk::HitTestResult& rr, tk::Offset p) { return child_->hitTest(rr, p); });
}

void RenderSheetOverhangLift::applyPaintTransform(const tk::RenderObject*, QTransform& t) const {
  // Qt applies the left factor first: a child point is moved up by the lift and then goes through
  // the transform gathered so far.
  t = QTransform::fromTranslate(0, -offset()) * t;
}

std::unique_ptr<tk::RenderObject> SheetOverhangLift::createRenderObject(tk::BuildContext& ctx) const {
  return std::make_unique<RenderSheetOverhangLift>(SheetOverhangScope::of(ctx));
}

// Looking the scope up again swaps in a replaced notifier. Changes of its value don't come this
// way; the render object hears them itself.
void SheetOverhangLift::updateRenderObject(tk::BuildContext& ctx, tk::RenderObject& r) const {
  static_cast<RenderSheetOverhangLift&>(r).setLift(SheetOverhangScope::of(ctx));
}

}  // namespace tessel
