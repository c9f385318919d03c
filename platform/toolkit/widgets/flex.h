#pragma once
// Rows and columns: flexible children along one axis.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/paint.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/parent_data_view.h"
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// How a flex distributes free space and aligns its children.
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class MainAxisSize { min, max };
enum class CrossAxisAlignment { start, end, center, stretch, baseline };
enum class FlexFit { tight, loose };

// A flexible child's share and fit, handed to the flex by Flexible and Expanded.
struct FlexConfig : ParentDataConfig {
  int flex = 1;
  FlexFit fit = FlexFit::tight;
};

// Lays children out along the direction: inflexible ones first, then flexible ones share what is
// left by their flex; aligns them on both axes and clips an overflow when asked.
class RenderFlex : public RenderContainerBox {
 public:
  Axis direction() const { return direction_; }
  MainAxisAlignment mainAxisAlignment() const { return mainAxisAlignment_; }
  MainAxisSize mainAxisSize() const { return mainAxisSize_; }
  CrossAxisAlignment crossAxisAlignment() const { return crossAxisAlignment_; }
  VerticalDirection verticalDirection() const { return verticalDirection_; }
  TextBaseline textBaseline() const { return textBaseline_; }
  double spacing() const { return spacing_; }
  Clip clip() const { return clip_; }
  // The clip marks paint, the rest layout, on a change.
  void setDirection(Axis v) { if (v == direction_) return; direction_ = v; markNeedsLayout(); }
  void setMainAxisAlignment(MainAxisAlignment v) { if (v == mainAxisAlignment_) return; mainAxisAlignment_ = v; markNeedsLayout(); }
  void setMainAxisSize(MainAxisSize v) { if (v == mainAxisSize_) return; mainAxisSize_ = v; markNeedsLayout(); }
  void setCrossAxisAlignment(CrossAxisAlignment v) { if (v == crossAxisAlignment_) return; crossAxisAlignment_ = v; markNeedsLayout(); }
  void setVerticalDirection(VerticalDirection v) { if (v == verticalDirection_) return; verticalDirection_ = v; markNeedsLayout(); }
  void setTextBaseline(TextBaseline v) { if (v == textBaseline_) return; textBaseline_ = v; markNeedsLayout(); }
  void setSpacing(double v) { if (v == spacing_) return; spacing_ = v; markNeedsLayout(); }
  void setClip(Clip v) { if (v == clip_) return; clip_ = v; markNeedsPaint(); }
  // How far the children overflowed along the direction in the last layout.
  double overflow() const { return overflow_; }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  Size layoutImpl(const BoxConstraints& c, bool dry);
  double intrinsic(Axis sizingAxis, double extent, bool max);
  Axis direction_ = Axis::horizontal;
  MainAxisAlignment mainAxisAlignment_ = MainAxisAlignment::start;
  MainAxisSize mainAxisSize_ = MainAxisSize::max;
  CrossAxisAlignment crossAxisAlignment_ = CrossAxisAlignment::center;
  VerticalDirection verticalDirection_ = VerticalDirection::down;
  TextBaseline textBaseline_ = TextBaseline::alphabetic;
  double spacing_ = 0;
  Clip clip_ = Clip::none;
  double overflow_ = 0;
};

// Lays children out along an axis (RenderFlex); Row and Column fix the axis.
class Flex : public MultiChildRenderObjectView {
 public:
  Flex(Axis d, Views children) : MultiChildRenderObjectView(std::move(children)), direction(d) {}
  Axis direction;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  VerticalDirection verticalDirection = VerticalDirection::down;
  TextBaseline textBaseline = TextBaseline::alphabetic;
  double spacing = 0;
  Clip clip = Clip::none;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

class Row : public Flex {
 public:
  explicit Row(Views c) : Flex(Axis::horizontal, std::move(c)) {}
};

class Column : public Flex {
 public:
  explicit Column(Views c) : Flex(Axis::vertical, std::move(c)) {}
};

// A child that takes a share of the free space: loosely, tightly (Expanded), or empty (Spacer).
std::shared_ptr<ParentDataView> Flexible(ViewPtr child, int flex = 1, FlexFit fit = FlexFit::loose);
std::shared_ptr<ParentDataView> Expanded(ViewPtr child, int flex = 1);
std::shared_ptr<ParentDataView> Spacer(int flex = 1);

}  // namespace tk
