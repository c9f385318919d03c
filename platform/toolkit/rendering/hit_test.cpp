#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/rendering/pipeline_owner.h"
#include "platform/toolkit/rendering/render_object.h"
#include "platform/toolkit/rendering/semantics.h"
#include <QTransform>
#include <algorithm>
#include <functional>

namespace tk {

namespace {
// Results alive now (one UI thread).
std::vector<HitTestResult*>& liveResults() {
  static std::vector<HitTestResult*> v;
  return v;
}

// Takes the place of a destroyed target; hit by nothing, deaf to events.
class InertTarget : public RenderBox {
 public:
  void handleEvent(const PointerEvent&, const HitTestEntry&) override {}
};

RenderObject* inertTarget() {
  static RenderObject* t = new InertTarget();  // never destroyed: entries may point at it until exit
  return t;
}
}  // namespace

HitTestResult::HitTestResult() {
  stack_.push_back(QTransform());
  liveResults().push_back(this);
}

HitTestResult::HitTestResult(const HitTestResult& o) : path_(o.path_), stack_(o.stack_) { liveResults().push_back(this); }

HitTestResult& HitTestResult::operator=(const HitTestResult& o) {
  path_ = o.path_;
  stack_ = o.stack_;
  return *this;
}

HitTestResult::~HitTestResult() { std::erase(liveResults(), this); }

void HitTestResult::forgetTarget(const RenderObject* r) {
  // Replaced, not erased: a result may be walked while one of its targets goes away.
  for (HitTestResult* h : liveResults())
    for (HitTestEntry& e : h->path_)
      if (e.target == r) e.target = inertTarget();
}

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
