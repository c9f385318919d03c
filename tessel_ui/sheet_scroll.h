#pragma once
// The scroll controller for the main scroll view of a page or a sheet.
#include "platform/toolkit/scroll.h"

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

// A page's own controller: a plain controller with the initial offset.
class PageScrollController : public tk::ScrollController {
 public:
  using ScrollController::ScrollController;
};

// The enclosing sheet's controller, else a page controller; the caller owns it.
std::unique_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& ctx, double initialScrollOffset = 0);

}  // namespace tessel
