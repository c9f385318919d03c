/*
 * Gives one page inside a sheet its scroll controller, card corners and pop behaviour. buildPage
 * asks the surrounding scroll scope for a controller and offers it to the page as its primary one.
 * The drag callbacks pass on to the navigator's RouteSizes when there is one. Controllers are
 * gathered over the route's life and released together in dispose.
 */
#include "tessel_ui/overlays/paged_sheet_route.h"

#include "platform/toolkit/widgets/primary_scroll_controller.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/sheet_shapes.h"
#include "tessel_ui/shell/card_transition.h"
#include "tessel_ui/theme/scopes.h"

namespace tessel {

PagedSheetRoute::PagedSheetRoute(std::function<tk::ViewPtr(tk::BuildContext&)> b, std::function<void(std::any)> onPop)
    : builder(std::move(b)), onPopSheet(std::move(onPop)) {
  transitionDuration = cardTransitionDuration;
  reverseTransitionDuration = cardTransitionDuration;
}
PagedSheetRoute::~PagedSheetRoute() = default;

tk::ViewPtr PagedSheetRoute::buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) {
  // The sheet may change under the page (a form sheet that becomes a bottom sheet when the window
  // narrows): the controller follows the sheet, and the page keeps one shape.
  const SheetScrollScope* sheet = SheetScrollScope::of(ctx);
  // The scope's element stands for the sheet, as it survives rebuilds that replace the scope's
  // view; comparing views would make a new controller on each of them.
  const void* scope = sheet && sheet->factory ? ctx.element().inheritedElementOf(typeid(SheetScrollScope)) : nullptr;
  if (scope != scrollScope_ || (scope && !scrollController_)) {
    if (scrollController_) retired_.push_back(std::move(scrollController_));
    scrollScope_ = scope;
    // Outside a sheet the controller stays null, and the wrapper below is still built.
    if (scope) scrollController_ = sheet->factory(0.0);
  }
  tk::ViewPtr page = builder(ctx);
  // The page's main scroll view drives the sheet.
  page = tk::mk<tk::PrimaryScrollController>(scrollController_.get(), page);
  page = resizable(page);
  tk::SemanticsConfiguration sc;
  sc.scopesRoute = true;
  sc.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(sc, page);
}

tk::BorderRadius PagedSheetRoute::cardRadiusOf(tk::BuildContext& ctx) {
  const SheetProvider* sheet = SheetProvider::of(ctx);
  if (!sheet) return {};
  // Corners published by the scope win over the standard bottom sheet radius.
  if (sheet->sheetType == SheetType::bottomSheet) return SheetCornersScope::maybeOf(ctx).value_or(bottomSheetRadiusOf(ctx));
  if (sheet->sheetType == SheetType::formSheet) return formSheetRadius();
  return {};
}

BarItems PagedSheetRoute::updateBarItems() {
  BarItems still{false, false, true, std::nullopt};
  const_cast<tk::ValueNotifier<BarItems>&>(barItems()).setValue(still);
  return still;
}

bool PagedSheetRoute::didPop(const std::any& result) {
  if (onPopSheet) {
    // The page stays; the sheet closes around it.
    onPopSheet(result);
    // False tells the nested navigator that this route was not popped, and the card's own didPop
    // is skipped.
    return false;
  }
  return CardRouteMixin::didPop(result);
}

void PagedSheetRoute::didStartDragBack() {
  if (RouteSizes* sizes = routeSizes()) sizes->didStartDragBack(this);
}

void PagedSheetRoute::didEndDragBack() {
  if (RouteSizes* sizes = routeSizes()) sizes->didEndDragBack(this);
}

void PagedSheetRoute::dispose() {
  // Disposed first but freed last: scrollController() hands out a raw pointer, which stays valid
  // while the mixins tear down.
  if (scrollController_) scrollController_->dispose();
  for (auto& c : retired_) c->dispose();
  CardRouteMixin::dispose();
  scrollController_.reset();
  retired_.clear();
}

}  // namespace tessel
