/*
 * Lays out boxes, answers size and baseline queries, and tests hits. layout stores the constraints
 * and produces the size, which hit testing and the baseline fallback then read. Intrinsics, dry
 * sizes and actual baselines share one cache that markNeedsLayout empties, passing the mark to the
 * parent because it may have used those answers.
 */
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/foundation/error_reporter.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include <QString>
#include <QTransform>
#include <optional>

namespace tk {

void RenderBox::layout(const BoxConstraints& c, bool parentUsesSize) {
  // Without the hasSize_ test, a first layout whose constraints equal the default ones would count
  // as unchanged.
  bool changed = !(c == constraints_) || !hasSize_;
  if (!beginLayout(changed, parentUsesSize, c.isTight())) return;
  // Must precede performResize, whose default computes the size from constraints_.
  constraints_ = c;
  try {
    if (sizedByParent()) performResize();
    performLayout();
  } catch (...) {
    // The exception stops here, so endLayout still runs and the box counts as having a size.
    ErrorReporter::reportCurrent("rendering", "during layout of " + describe());
  }
  hasSize_ = true;
  if (owner()) owner()->stats.layouts++;
  endLayout();
}

void RenderBox::markNeedsLayout() {
  if (!cache_.empty()) {
    cache_ = {};
    // Our parent read our intrinsics or baselines: it must lay out again too.
    if (parent() && !needsLayout()) {
      RenderObject::markNeedsLayout();
      markParentNeedsLayout();
      return;
    }
  }
  RenderObject::markNeedsLayout();
}

Size RenderBox::getDryLayout(const BoxConstraints& c) {
  auto k = std::make_tuple(c.minWidth, c.maxWidth, c.minHeight, c.maxHeight);
  auto it = cache_.dry.find(k);
  if (it != cache_.dry.end()) return it->second;
  Size s = computeDryLayout(c);
  cache_.dry[k] = s;
  return s;
}

// `idx` keeps the four queries apart in one map: (0, 100) is the minimum width at height 100, (2,
// 100) the minimum height at width 100.
#define TK_INTRINSIC(name, idx, compute)                       \
  double RenderBox::name(double extent) {                      \
    auto k = std::make_pair(idx, extent);                      \
    auto it = cache_.intrinsics.find(k);                       \
    if (it != cache_.intrinsics.end()) return it->second;      \
    double v = compute(extent);                                \
    cache_.intrinsics[k] = v;                                  \
    return v;                                                  \
  }
TK_INTRINSIC(getMinIntrinsicWidth, 0, computeMinIntrinsicWidth)
TK_INTRINSIC(getMaxIntrinsicWidth, 1, computeMaxIntrinsicWidth)
TK_INTRINSIC(getMinIntrinsicHeight, 2, computeMinIntrinsicHeight)
TK_INTRINSIC(getMaxIntrinsicHeight, 3, computeMaxIntrinsicHeight)
#undef TK_INTRINSIC
std::optional<double> RenderBox::getDistanceToBaseline(TextBaseline b, bool onlyReal) {
  auto it = cache_.baselines.find(int(b));
  std::optional<double> v;
  if (it != cache_.baselines.end()) v = it->second;
  else v = cache_.baselines[int(b)] = computeDistanceToActualBaseline(b);
  // Applied after the cache, which keeps the missing baseline itself: a box 20 high without one
  // yields 20, or nothing with `onlyReal`.
  if (!v && !onlyReal) return size.height;
  return v;
}

std::optional<double> RenderBox::getDryBaseline(const BoxConstraints& c, TextBaseline b) {
  return computeDryBaseline(c, b);
}

bool RenderBox::hitTest(HitTestResult& r, Offset position) {
  if (size.contains(position)) {
    // Children go first, so hit descendants precede this box in the path; hitTestSelf runs only
    // when they all miss.
    if (hitTestChildren(r, position) || hitTestSelf(position)) {
      r.add(this);
      return true;
    }
  }
  return false;
}

Offset RenderBox::localToGlobal(Offset local) const {
  return Offset::fromQt(getTransformTo(nullptr).map(local.qt()));
}

Offset RenderBox::globalToLocal(Offset global) const {
  bool ok = false;
  QTransform inv = getTransformTo(nullptr).inverted(&ok);
  // A transform with no inverse, such as a scale to zero, yields a default Offset.
  return ok ? Offset::fromQt(inv.map(global.qt())) : Offset();
}

void RenderBox::applyPaintTransform(const RenderObject* child, QTransform& t) const {
  // translate acts before what `t` already holds: if `t` scales by 2, offset (10, 5) puts the
  // child's origin at (20, 10).
  if (auto* pd = dynamic_cast<BoxParentData*>(child->parentData.get())) t.translate(pd->offset.dx, pd->offset.dy);
}

QString RenderBox::describe() const {
  return RenderObject::describe() + QString(" size=(%1, %2)").arg(size.width).arg(size.height);
}

}  // namespace tk
