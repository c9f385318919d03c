#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include <QTransform>
#include <algorithm>
#include <functional>

namespace tk {

bool HitTestResult::addWithPaintOffset(Offset offset, Offset position,
                                       const std::function<bool(HitTestResult&, Offset)>& fn) {
  stack_.push_back(stack_.back() * QTransform::fromTranslate(-offset.dx, -offset.dy));
  bool hit = fn(*this, position - offset);
  stack_.pop_back();
  return hit;
}

bool HitTestResult::addWithPaintTransform(const QTransform& t, Offset position,
                                          const std::function<bool(HitTestResult&, Offset)>& fn) {
  bool ok = false;
  QTransform inv = t.inverted(&ok);
  if (!ok) return false;
  stack_.push_back(stack_.back() * inv);
  bool hit = fn(*this, Offset::fromQt(inv.map(position.qt())));
  stack_.pop_back();
  return hit;
}

bool HitTestResult::contains(const RenderObject* r) const {
  return std::any_of(path_.begin(), path_.end(), [r](const HitTestEntry& e) { return e.target == r; });
}

}  // namespace tk
