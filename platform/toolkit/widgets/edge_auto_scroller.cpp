/*
 * Scrolls a position frame by frame while a dragged rectangle sticks out of its viewport.
 * startAutoScrollIfNecessary stores the rectangle and runs the ticker; each tick measures the
 * overreach again, moves the position and stops once the rectangle is back inside or the end is
 * reached.
 */
#include "platform/toolkit/widgets/edge_auto_scroller.h"
#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace tk {

namespace {
// The step is capped so that reaching far past the edge does not jump the list.
constexpr double kMaxOverreach = 20;
}  // namespace

EdgeDraggingAutoScroller::EdgeDraggingAutoScroller(ScrollPosition* position, std::function<void()> onScrolled,
                                                   double velocityScalar)
    : velocityScalar(velocityScalar), position_(position), onScrolled_(std::move(onScrolled)),
      ticker_(std::make_unique<Ticker>([this](Duration e) { tick(e); }, "auto-scroll")) {}

EdgeDraggingAutoScroller::~EdgeDraggingAutoScroller() { ticker_->dispose(); }

double EdgeDraggingAutoScroller::overreach() const {
  // A position without an attached box reports no overreach, which stops the scrolling.
  auto* vp = dynamic_cast<RenderBox*>(position_->viewport);
  if (!vp || !vp->attached()) return 0;
  Offset o = vp->localToGlobal({0, 0});
  Rect view = Rect::fromOffsetSize(o, vp->size);
  bool vertical = axisOf(position_->axisDirection) == Axis::vertical;
  double start = vertical ? view.top : view.left, end = vertical ? view.bottom : view.right;
  double ts = vertical ? target_.top : target_.left, te = vertical ? target_.bottom : target_.right;
  // A target larger than the viewport scrolls nowhere.
  if (te - ts >= end - start) return 0;
  if (ts < start) return ts - start;
  if (te > end) return te - end;
  return 0;
}

void EdgeDraggingAutoScroller::startAutoScrollIfNecessary(const Rect& dragTarget) {
  target_ = dragTarget;
  double over = overreach();
  // Zero overreach lands in the second case here, but the test below turns it down.
  bool canMove = over < 0 ? position_->pixels() > position_->minScrollExtent()
                          : position_->pixels() < position_->maxScrollExtent();
  if (over != 0 && canMove) {
    if (!ticker_->isActive()) {
      // Elapsed time starts again with the ticker; an old mark would make the first time step
      // negative.
      last_ = Duration(0);
      ticker_->start();
    }
  } else {
    stopAutoScroll();
  }
}

void EdgeDraggingAutoScroller::stopAutoScroll() {
  if (ticker_->isActive()) ticker_->stop();
}

void EdgeDraggingAutoScroller::tick(Duration elapsed) {
  double dt = double((elapsed - last_).count()) / 1e6;
  last_ = elapsed;
  double over = overreach();
  if (over == 0) {
    stopAutoScroll();
    return;
  }
  // An overreach of 50 counts as 20; with a scalar of 50 and a frame of 0.016 s the step is 20 x
  // 50 x 0.016 = 16 pixels.
  double step = std::min(std::abs(over), kMaxOverreach) * velocityScalar * dt;
  // Positions grow against the screen direction on reversed axes.
  double dir = (over > 0) != axisIsReversed(position_->axisDirection) ? 1 : -1;
  // The clamp keeps the last step from running past the extent: at 995 of 1000, a step of 16 ends
  // at 1000.
  double to = std::clamp(position_->pixels() + dir * step, position_->minScrollExtent(), position_->maxScrollExtent());
  if (to != position_->pixels()) position_->jumpTo(to);
  if (onScrolled_) onScrolled_();
  // At the end it moves towards there is nothing left to do.
  if ((dir < 0 && to <= position_->minScrollExtent()) || (dir > 0 && to >= position_->maxScrollExtent())) stopAutoScroll();
}

}  // namespace tk
