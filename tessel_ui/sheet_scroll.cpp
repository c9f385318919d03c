/*
 * Picks the controller for a main scroll view, and gives page controllers positions whose first
 * offset is corrected at layout.
 */
#include "tessel_ui/sheet_scroll.h"

#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"

namespace tessel {

// With an upward axis `initial` is ignored: the position starts at the largest double, and content
// with a maximum of 800 brings it to 800.
std::unique_ptr<tk::ScrollPosition> PageScrollController::createScrollPosition(tk::PhysicsPtr physics, double initial,
                                                                               const tk::ScrollContext& scrollable) {
  // The scrollable itself carries a replaced position's offset over.
  return std::make_unique<InitialPixelsInRange<>>(std::move(physics), initialPixelsFromTop(scrollable, initial));
}

std::unique_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& ctx, double initialScrollOffset) {
  // A scope with an empty factory counts as no scope.
  if (const auto* scope = SheetScrollScope::of(ctx); scope && scope->factory) return scope->factory(initialScrollOffset);
  return std::make_unique<PageScrollController>(initialScrollOffset);
}

}  // namespace tessel
