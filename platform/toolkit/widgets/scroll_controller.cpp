/*
 * Fans jumps and animations out to the attached positions and relays their change notifications to
 * the controller's own listeners. Each attach stores a listener token that detach needs to
 * unsubscribe, so the two calls must be paired. The positions are raw pointers and are not deleted
 * here.
 */
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tk {

ScrollController::~ScrollController() {
  // Walks a copy because detach erases from positions_ during the loop.
  for (auto* p : std::vector<ScrollPosition*>(positions_)) detach(p);
}

std::unique_ptr<ScrollPosition> ScrollController::createScrollPosition(PhysicsPtr physics, double initial) {
  return std::make_unique<ScrollPosition>(std::move(physics), initial);
}

void ScrollController::attach(ScrollPosition* p) {
  positions_.push_back(p);
  tokens_[p] = p->addListener([this] { notifyListeners(); });
}

void ScrollController::detach(ScrollPosition* p) {
  auto it = tokens_.find(p);
  if (it != tokens_.end()) {
    p->removeListener(it->second);
    tokens_.erase(it);
  }
  std::erase(positions_, p);
}

ScrollPosition& ScrollController::position() const {
  Q_ASSERT_X(positions_.size() == 1, "ScrollController::position", "needs exactly one attached position");
  return *positions_.front();
}

void ScrollController::jumpTo(double v) {
  for (auto* p : positions_) p->jumpTo(v);
}

rt::Future<bool> ScrollController::animateTo(double v, Duration d, CurvePtr curve) {
  rt::Completer<bool> f;
  if (positions_.empty()) {
    f.complete(false);
    return f.future();
  }
  // The returned future follows the first position only; the others animate alongside it
  // unobserved.
  for (size_t i = 1; i < positions_.size(); ++i) positions_[i]->animateTo(v, d, curve);
  return positions_.front()->animateTo(v, d, curve);
}

}  // namespace tk
