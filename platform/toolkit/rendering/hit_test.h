#pragma once
// Hit-test results: the path of render objects under a position.
#include "platform/toolkit/foundation/geometry.h"
#include <QTransform>
#include <functional>
#include <vector>

namespace tk {

// How a box takes part in hit testing: only through its children, always (and hiding what is
// behind), or always (letting what is behind be hit too).
enum class HitTestBehavior { deferToChild, opaque, translucent };
class RenderObject;

// A render object under the position, with the transform from global to its coordinates.
struct HitTestEntry {
  RenderObject* target = nullptr;
  QTransform transform;  // global to the target's local coordinates
};

// The path of render objects under a position, deepest first; events are routed along it. A
// result may be kept while its pointer is down: a render object destroyed meanwhile (a row that
// scrolled away) is replaced in every live result by an inert stand-in that ignores events.
class HitTestResult {
 public:
  HitTestResult();
  HitTestResult(const HitTestResult& o);
  HitTestResult& operator=(const HitTestResult& o);
  ~HitTestResult();
  // Called by a render object going away.
  static void forgetTarget(const RenderObject* r);
  void add(RenderObject* target) { path_.push_back({target, stack_.back()}); }
  const std::vector<HitTestEntry>& path() const { return path_; }
  // Runs `fn` with positions in a child whose origin is at `offset`.
  bool addWithPaintOffset(Offset offset, Offset position, const std::function<bool(HitTestResult&, Offset)>& fn);
  // `transform` maps the child's coordinates into ours; null when not invertible.
  bool addWithPaintTransform(const QTransform& transform, Offset position,
                             const std::function<bool(HitTestResult&, Offset)>& fn);
  bool contains(const RenderObject* r) const;

 private:
  std::vector<HitTestEntry> path_;
  std::vector<QTransform> stack_;
};

}  // namespace tk
