#include "tessel_ui/sheet_scroll.h"

namespace tessel {

std::unique_ptr<tk::ScrollController> sheetScrollController(tk::BuildContext& ctx, double initialScrollOffset) {
  if (const auto* scope = SheetScrollScope::of(ctx); scope && scope->factory) return scope->factory(initialScrollOffset);
  return std::make_unique<PageScrollController>(initialScrollOffset);
}

}  // namespace tessel
