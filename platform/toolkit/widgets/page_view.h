#pragma once
// Pages across a viewport, and the controller that keeps the page.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include <functional>
#include <memory>
#include <utility>

namespace tk {

// Pages across the viewport: the position keeps its page when the viewport resizes.
class PageController : public ScrollController {
 public:
  explicit PageController(int initialPage = 0, bool keepPage = true) : initialPage(initialPage), keepPage(keepPage) {}
  int initialPage;
  bool keepPage;
  using ScrollController::createScrollPosition;
  std::unique_ptr<ScrollPosition> createScrollPosition(PhysicsPtr physics, double initial) override;
  double page() const;  // fractional
  void jumpToPage(int page);
  rt::Future<bool> animateToPage(int page, Duration d, CurvePtr curve = curves::easeInOut);
};

// Pages of the viewport's size, built lazily and snapped by page physics; the controller belongs to
// the caller.
class PageView : public StatelessView {
 public:
  PageView(int count, std::function<ViewPtr(BuildContext&, int)> builder, PageController* controller)
      : count(count), builder(std::move(builder)), controller(controller) {}
  int count;
  std::function<ViewPtr(BuildContext&, int)> builder;
  PageController* controller;
  Axis scrollDirection = Axis::horizontal;
  std::function<void(int)> onPageChanged;
  ViewPtr build(BuildContext& ctx) const override;
};

}  // namespace tk
