/*
 * Opens a page from within a sheet as a further page of that sheet, and from anywhere else as an
 * ordinary push on the base navigator.
 */
#include "verdane/ui/nested_sheets.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/page_push.h"
#include "tessel_ui/paged_sheet_route.h"
#include "tessel_ui/route_queries.h"

namespace ks::ui {

bool isSheetPage(tk::BuildContext& ctx) { return tessel::SheetPagesNavigator::is(tk::Navigator::maybeOf(ctx)); }

rt::Future<std::any> pushNestedPage(tk::BuildContext& ctx, tk::ViewPtr page) {
  if (isSheetPage(ctx)) {
    auto route = std::make_shared<tessel::PagedSheetRoute>([page](tk::BuildContext&) { return page; });
    return tk::Navigator::maybeOf(ctx)->push(route);
  }
  return tessel::BaseNavigator::push(ctx, std::move(page));
}

}  // namespace ks::ui
