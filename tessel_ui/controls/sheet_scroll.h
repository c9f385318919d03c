#pragma once
// The scroll controller for the main scroll view of a page or a sheet, and the position
// behaviour that keeps a first scroll offset inside the content.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"

#include "tessel_ui/controls/scroll.h"

#include <cmath>
#include <limits>
#include <memory>

namespace tessel {

class SheetModel;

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

// The controller a snap sheet hands its content: one finger movement is shared between the sheet
// and the list. Up grows the sheet to its tallest stop before the list scrolls (the rest of the same
// update scrolls it); down at the top of a list that was at its top when the drag began shrinks or
// dismisses the sheet; the wheel at the top moves the sheet between its stops. The sheet owns the
// model and outlives the controller.
class SheetScrollController : public tk::ScrollController {
 public:
  SheetScrollController(SheetModel* model, double initialScrollOffset = 0) : ScrollController(initialScrollOffset), model(model) {}
  using ScrollController::createScrollPosition;
  std::unique_ptr<tk::ScrollPosition> createScrollPosition(tk::PhysicsPtr physics, double initial,
                                                           const tk::ScrollContext& scrollable) override;
  SheetModel* model;
};

// The position behind SheetScrollController: it hands each drag to a sheet drag while it runs.
class SheetScrollPosition : public InitialPixelsInRange<ScrubbableScrollPosition<tk::ScrollPosition>> {
 public:
  SheetScrollPosition(SheetModel* model, tk::PhysicsPtr physics, double initial);
  ~SheetScrollPosition() override;
  // True while the extents are unknown or the offset stands at the start edge.
  bool atStartEdge() const;
  // A reversed list keeps its content in place against the sheet's top edge while the sheet
  // changes height; the new extents then keep the offset in range.
  bool applyViewportDimension(double v) override;
  // At the top of the list the wheel moves the sheet between its stops, down from the tallest
  // too; while the sheet springs to a lower stop the wheel does nothing.
  void pointerScroll(double delta) override;
  bool reversed() const;
  // Whether the list rests in the marker it keeps while the sheet settles.
  bool restsWhileSettling() const;
  SheetModel* model;

 protected:
  std::shared_ptr<tk::CustomScrollActivity> restingActivity() override;

 private:
  void followActivity();
  void followSettling();
  int scrollingToken_ = 0, settlingToken_ = 0;
  // The sheet's state disposes its model before the list's position goes.
  std::shared_ptr<const bool> modelAlive_;
  std::shared_ptr<tk::CustomScrollActivity> settlingMarker_;
};

// The enclosing sheet's controller, else a page controller; the caller owns it.
std::unique_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& ctx, double initialScrollOffset = 0);

}  // namespace tessel
