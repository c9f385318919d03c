#pragma once
// Scrolls a scrollable while a dragged rectangle reaches past its viewport's edges.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/ticker.h"
#include <functional>
#include <memory>

namespace tk {

class ScrollPosition;

// While a dragged rectangle (global coordinates) reaches beyond the viewport of `position` along
// its axis, scrolls towards it once per frame at min(overreach, 20) x `velocityScalar` pixels per
// second, and calls `onScrolled` after each step. The position is not owned and must outlive it.
class EdgeDraggingAutoScroller {
 public:
  EdgeDraggingAutoScroller(ScrollPosition* position, std::function<void()> onScrolled, double velocityScalar = 50);
  ~EdgeDraggingAutoScroller();
  double velocityScalar;
  // Remembers the rectangle and starts or stops scrolling after it.
  void startAutoScrollIfNecessary(const Rect& dragTarget);
  void stopAutoScroll();
  bool scrolling() const { return ticker_->isActive(); }
  // Pixels the rectangle reaches beyond the viewport: negative before the start, positive past the end.
  double overreach() const;

 private:
  void tick(Duration elapsed);
  ScrollPosition* position_;
  std::function<void()> onScrolled_;
  Rect target_;
  Duration last_{0};
  std::unique_ptr<Ticker> ticker_;
};

}  // namespace tk
