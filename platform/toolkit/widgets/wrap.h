#pragma once
// Lays children out in runs that wrap.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/container_box.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <utility>

namespace tk {

class HitTestResult;
class PaintingContext;

// How runs and the children in a run are placed.
enum class WrapAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
// Where a child sits across its run when it is thinner than the run.
enum class WrapCrossAlignment { start, end, center };

// Lays children out along the direction and starts a new run where one no longer fits.
class RenderWrap : public RenderContainerBox {
 public:
  Axis direction() const { return direction_; }
  double spacing() const { return spacing_; }
  double runSpacing() const { return runSpacing_; }
  WrapAlignment alignment() const { return alignment_; }
  WrapAlignment runAlignment() const { return runAlignment_; }
  WrapCrossAlignment crossAxisAlignment() const { return crossAlignment_; }
  TextDirection textDirection() const { return textDirection_; }
  // Each marks layout when the value changes.
  void setDirection(Axis v) { if (v == direction_) return; direction_ = v; markNeedsLayout(); }
  void setSpacing(double v) { if (v == spacing_) return; spacing_ = v; markNeedsLayout(); }
  void setRunSpacing(double v) { if (v == runSpacing_) return; runSpacing_ = v; markNeedsLayout(); }
  void setAlignment(WrapAlignment v) { if (v == alignment_) return; alignment_ = v; markNeedsLayout(); }
  void setRunAlignment(WrapAlignment v) { if (v == runAlignment_) return; runAlignment_ = v; markNeedsLayout(); }
  void setCrossAxisAlignment(WrapCrossAlignment v) { if (v == crossAlignment_) return; crossAlignment_ = v; markNeedsLayout(); }
  void setTextDirection(TextDirection v) { if (v == textDirection_) return; textDirection_ = v; markNeedsLayout(); }
  void performLayout() override;
  Size computeDryLayout(const BoxConstraints& c) override;
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  void paint(PaintingContext& ctx, Offset offset) override { defaultPaint(ctx, offset); }
  bool hitTestChildren(HitTestResult& r, Offset p) override { return defaultHitTestChildren(r, p); }

 private:
  Size layoutImpl(const BoxConstraints& c, bool dry);
  Axis direction_ = Axis::horizontal;
  double spacing_ = 0, runSpacing_ = 0;
  WrapAlignment alignment_ = WrapAlignment::start, runAlignment_ = WrapAlignment::start;
  WrapCrossAlignment crossAlignment_ = WrapCrossAlignment::start;
  TextDirection textDirection_ = TextDirection::ltr;
};

// Lays children out in runs that wrap (RenderWrap).
class Wrap : public MultiChildRenderObjectView {
 public:
  explicit Wrap(Views c) : MultiChildRenderObjectView(std::move(c)) {}
  Axis direction = Axis::horizontal;
  double spacing = 0, runSpacing = 0;
  WrapAlignment alignment = WrapAlignment::start, runAlignment = WrapAlignment::start;
  WrapCrossAlignment crossAxisAlignment = WrapCrossAlignment::start;
  // Horizontal runs read from this side: right to left they start at the right edge and "start"
  // and "end" swap sides.
  TextDirection textDirection = TextDirection::ltr;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override;
  void updateRenderObject(BuildContext&, RenderObject& r) const override;
};

}  // namespace tk
