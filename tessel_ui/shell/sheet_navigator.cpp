/*
 * Climbs from the nearest navigator past those that belong to sheet pages or tab pages.
 */
#include "tessel_ui/shell/sheet_navigator.h"

#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/shell/route_queries.h"

namespace tessel {

tk::NavigatorState* sheetNavigatorOf(tk::BuildContext& ctx) {
  tk::NavigatorState* nav = tk::Navigator::of(ctx);
  while (SheetPagesNavigator::is(nav) || TabPagesNavigator::is(nav)) {
    tk::NavigatorState* above = nav->context().findAncestorState<tk::NavigatorState>();
    // With nothing above, the page navigator itself is returned, so `nav` never becomes null here.
    if (!above) break;
    nav = above;
  }
  return nav;
}

bool isSheetPage(tk::BuildContext& ctx) { return SheetPagesNavigator::is(tk::Navigator::maybeOf(ctx)); }

}  // namespace tessel
