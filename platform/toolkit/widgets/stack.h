#pragma once
// Stacks children on top of one another, positioned or aligned.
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

// Where a positioned child sits in its stack, handed to the stack by Positioned.
struct StackConfig : ParentDataConfig {
  std::optional<double> left{}, top{}, right{}, bottom{}, width{}, height{};
  bool isPositioned() const { return left || top || right || bottom || width || height; }
};

// How a stack constrains its non-positioned children.
enum class StackFit { loose, expand, passthrough };

// Sizes itself to its non-positioned children (or by the fit) and places positioned children by
// their edges; paints in order, the last on top, clipping an overflow when asked.
class RenderStack : public RenderContainerBox {
 public:
  const Alignment& alignment() const { return alignment_; }
  StackFit fit() const { return fit_; }
  Clip clip() const { return clip_; }
  // Only the child at this index paints and hits (an indexed stack); all are laid out.
  std::optional<int> onlyIndex() const { return onlyIndex_; }
  // The alignment and the fit mark layout, the clip and the index paint, on a change.
  void setAlignment(Alignment v) { if (v == alignment_) return; alignment_ = v; markNeedsLayout(); }
  void setFit(StackFit v) { if (v == fit_) return; fit_ = v; markNeedsLayout(); }
  void setClip(Clip v) { if (v == clip_) return; clip_ = v; markNeedsPaint(); }
  void setOnlyIndex(std::optional<int> v) { if (v == onlyIndex_) return; onlyIndex_ = v; markNeedsPaint(); }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override { return defaultHighestBaseline(b); }
  void paint(PaintingContext& ctx, Offset offset) override;
  bool hitTestChildren(HitTestResult& r, Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  Size computeSize(const BoxConstraints& c, bool dry);
  Alignment alignment_ = Alignment::topLeft();
  StackFit fit_ = StackFit::loose;
  Clip clip_ = Clip::hardEdge;
  std::optional<int> onlyIndex_;
  bool overflows_ = false;
};

// Stacks children on top of one another (RenderStack); with an index only that child shows.
class Stack : public MultiChildRenderObjectView {
 public:
  explicit Stack(Views c) : MultiChildRenderObjectView(std::move(c)) {}
  Alignment alignment = Alignment::topLeft();
  StackFit fit = StackFit::loose;
  Clip clip = Clip::hardEdge;
  std::optional<int> index;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

// The edges and sizes of a positioned child; unset ones are free.
struct PositionedArgs {
  std::optional<double> left{}, top{}, right{}, bottom{}, width{}, height{};
};

// Places a child of a stack by its edges, or over the whole stack.
std::shared_ptr<ParentDataView> Positioned(PositionedArgs a, ViewPtr child);
std::shared_ptr<ParentDataView> PositionedFill(ViewPtr child);

}  // namespace tk
