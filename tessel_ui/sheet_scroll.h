#pragma once
// The scroll controller for the main scroll view of a page or a sheet, and the position
// behaviour that keeps a first scroll offset inside the content.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"

#include <cmath>
#include <limits>

namespace tessel {

// Published by a snap sheet: makes the controllers of the scroll views inside it, so that a
// drag at the top of the content moves the sheet instead. Read without a dependency.
class SheetScrollScope : public tk::InheritedView {
 public:
  using Factory = tk::Fn<std::unique_ptr<tk::ScrollController>(double initialScrollOffset)>;
  SheetScrollScope(Factory factory, tk::ViewPtr child) : InheritedView(std::move(child)), factory(std::move(factory)) {}
  bool updateShouldNotify(const tk::InheritedView& old) const override {
    return !(static_cast<const SheetScrollScope&>(old).factory == factory);
  }
  static const SheetScrollScope* of(tk::BuildContext& ctx) { return ctx.find<SheetScrollScope>(); }
  Factory factory;
};

// A view whose axis points up (a reversed list) opens at its far end, so that the top of its
// content is in view: the largest double, which the first layout clamps to the maximum.
inline double initialPixelsFromTop(const tk::ScrollContext& scrollable, double initialOffset) {
  return scrollable.axisDirection == tk::AxisDirection::up ? std::numeric_limits<double>::max() : initialOffset;
}

// Keeps the first scroll offset inside the content: on the first layout an offset below the
// minimum, above the maximum or not a number is corrected before the viewport accepts it.
template <class Base = tk::ScrollPosition>
class InitialPixelsInRange : public Base {
 public:
  using Base::Base;
  bool applyContentDimensions(double minExtent, double maxExtent) override {
    if (!this->hasContentDimensions()) {
      double px = this->pixels();
      double clamped = px < minExtent ? minExtent : (std::isnan(px) || px > maxExtent) ? maxExtent : px;
      if (clamped != px || std::isnan(px)) {
        this->correctPixels(clamped);  // quietly: the viewport lays out again
        return false;
      }
    }
    return Base::applyContentDimensions(minExtent, maxExtent);
  }
};

// A page's own controller: its positions start at the initial offset, or at the far end of a
// view whose axis points up, and never outside the content.
class PageScrollController : public tk::ScrollController {
 public:
  using ScrollController::ScrollController;
  using ScrollController::createScrollPosition;
  std::unique_ptr<tk::ScrollPosition> createScrollPosition(tk::PhysicsPtr physics, double initial,
                                                           const tk::ScrollContext& scrollable) override;
};

// The enclosing sheet's controller, else a page controller; the caller owns it.
std::unique_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& ctx, double initialScrollOffset = 0);

}  // namespace tessel
