#pragma once
// Boxes: render objects sized by box constraints, with intrinsics and baselines.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/render_object.h"
#include <QString>
#include <QTransform>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace tk {

class HitTestResult;

// Where a box sits in its parent.
struct BoxParentData : ParentData {
  Offset offset;
};

// The baselines a box can report.
enum class TextBaseline { alphabetic, ideographic };

// A render object laid out by box constraints into a size. Subclasses override performLayout (or
// computeDryLayout when sized by their parent), the intrinsics and baselines; the caches reset on
// markNeedsLayout. `size` is the layout's result.
class RenderBox : public RenderObject {
 public:
  // Set by layout; valid once hasSize().
  Size size;
  const BoxConstraints& constraints() const { return constraints_; }
  bool hasSize() const { return hasSize_; }
  // Lays out with `c`; a parent that reads the size passes parentUsesSize, which ties our relayout
  // to its own.
  void layout(const BoxConstraints& c, bool parentUsesSize = false);
  void markNeedsLayout() override;
  void performResize() override { size = computeDryLayout(constraints_); }
  void performLayout() override {}
  Rect paintBounds() const override { return Rect::fromOffsetSize({}, size); }

  // Dry layout and intrinsics, cached until the next markNeedsLayout.
  Size getDryLayout(const BoxConstraints& c);
  virtual Size computeDryLayout(const BoxConstraints& c) { return c.smallest(); }
  double getMinIntrinsicWidth(double height);
  double getMaxIntrinsicWidth(double height);
  double getMinIntrinsicHeight(double width);
  double getMaxIntrinsicHeight(double width);
  virtual double computeMinIntrinsicWidth(double height) { return 0; }
  virtual double computeMaxIntrinsicWidth(double height) { return 0; }
  virtual double computeMinIntrinsicHeight(double width) { return 0; }
  virtual double computeMaxIntrinsicHeight(double width) { return 0; }

  // Baselines from the top of the box; `onlyReal` gives nothing when the box has none of its own.
  std::optional<double> getDistanceToBaseline(TextBaseline b, bool onlyReal = false);
  virtual std::optional<double> computeDistanceToActualBaseline(TextBaseline b) { return {}; }
  std::optional<double> getDryBaseline(const BoxConstraints& c, TextBaseline b);
  virtual std::optional<double> computeDryBaseline(const BoxConstraints& c, TextBaseline b) { return {}; }

  // Adds this box to `r` when the position is inside and the children or the box itself are hit.
  virtual bool hitTest(HitTestResult& r, Offset position);
  virtual bool hitTestSelf(Offset position) { return false; }
  virtual bool hitTestChildren(HitTestResult& r, Offset position) { return false; }

  // Between the root's coordinates and ours, through the paint transforms.
  Offset globalToLocal(Offset global) const;
  Offset localToGlobal(Offset local) const;
  void applyPaintTransform(const RenderObject* child, QTransform& t) const override;
  QString describe() const override;

 protected:
  void setupParentData(RenderObject* child) override {
    if (!dynamic_cast<BoxParentData*>(child->parentData.get())) child->parentData = std::make_unique<BoxParentData>();
  }
  static Offset childOffset(const RenderBox* child) { return child->parentDataAs<BoxParentData>()->offset; }
  static void setChildOffset(RenderBox* child, Offset o) { child->parentDataAs<BoxParentData>()->offset = o; }

 private:
  BoxConstraints constraints_;
  bool hasSize_ = false;
  struct Caches {
    std::map<std::pair<int, double>, double> intrinsics;
    std::map<std::tuple<double, double, double, double>, Size> dry;
    std::map<int, std::optional<double>> baselines;
    bool empty() const { return intrinsics.empty() && dry.empty() && baselines.empty(); }
  } cache_;
};

}  // namespace tk
