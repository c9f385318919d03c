#pragma once
#include <vector>
// The route of one page inside a sheet's page navigator: it moves like a card page, can be dragged
// back, holds its arrival, takes the sheet's corners for its card, shares the sheet's scroll
// controller, and, as the first page of a nested paged sheet, closes the sheet instead of itself.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include "tessel_ui/shell/card_route.h"
#include "platform/toolkit/widgets/navigator.h"  // resizable_navigator.h needs it
#include "tessel_ui/shell/resizable_navigator.h"
#include <any>
#include <functional>
#include <memory>

namespace tk {
class ScrollController;
}  // namespace tk

namespace tessel {

class PagedSheetRoute
    : public CardRouteMixin<DeferredPushRouteMixin<ResizableNavigatorRouteMixin<DragBackRouteMixin<tk::PageRoute>>>> {
 public:
  explicit PagedSheetRoute(std::function<tk::ViewPtr(tk::BuildContext&)> builder, std::function<void(std::any)> onPopSheet = {});
  ~PagedSheetRoute() override;
  std::function<tk::ViewPtr(tk::BuildContext&)> builder;
  // Set for the first page of a nested paged sheet: pops the enclosing sheet with the result.
  std::function<void(std::any)> onPopSheet;
  // The enclosing snap sheet's controller, made the first time the page is built inside one.
  tk::ScrollController* scrollController() const { return scrollController_.get(); }

  tk::ViewPtr buildPage(tk::BuildContext& ctx, tk::Animation*, tk::Animation*) override;
  tk::BorderRadius cardRadiusOf(tk::BuildContext& ctx) override;
  Color restingFillOf(tk::BuildContext&) override { return Color(); }
  // Pages of a sheet never move the navigation bar's items.
  BarItems updateBarItems() override;
  bool didPop(const std::any& result) override;
  void dispose() override;
  // The sheet's size follows the drag between this page and the one below.
  void didStartDragBack() override;
  void didEndDragBack() override;

 private:
  std::unique_ptr<tk::ScrollController> scrollController_;
  // The sheet scroll scope the controller came from; a controller of a sheet the page has left
  // waits for the route's end, as the page's scroll view may still hold it.
  const void* scrollScope_ = nullptr;
  std::vector<std::unique_ptr<tk::ScrollController>> retired_;
};

}  // namespace tessel
