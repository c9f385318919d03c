/*
 * Each of the three public calls first asks whether the context is a sheet page; if so, the
 * content goes onto the navigator found there as a PagedSheetRoute, and detents or props play no
 * part. Otherwise the kit's own push, sheet or extend call runs, with the builder wrapped in a
 * NestedPagedSheet where the new sheet is to hold pages of its own.
 */
#include "verdane/widgets/nested_sheets.h"
#include "platform/toolkit/widgets/navigator.h"
#include "tessel_ui/overlays/paged_sheet.h"
#include "tessel_ui/overlays/paged_sheet_route.h"
#include "tessel_ui/shell/page_push.h"
#include "tessel_ui/shell/route_queries.h"
#include "tessel_ui/shell/sheet_navigator.h"
#include "tessel_ui/theme/scopes.h"

namespace ks::ui {

namespace {

// Its callers come here after isSheetPage has held for the same context.
rt::Future<std::any> pushSheetPage(tk::BuildContext& ctx, tessel::SheetContentBuilder builder) {
  auto route = std::make_shared<tessel::PagedSheetRoute>(std::move(builder));
  return tk::Navigator::maybeOf(ctx)->push(route);
}

tessel::SheetContentBuilder nestedPaged(tessel::SheetContentBuilder builder) {
  return [builder](tk::BuildContext&) -> tk::ViewPtr { return tk::mk<tessel::NestedPagedSheet>(builder); };
}

}  // namespace


rt::Future<std::any> pushNestedPage(tk::BuildContext& ctx, tk::ViewPtr page) {
  if (tessel::isSheetPage(ctx)) return pushSheetPage(ctx, [page](tk::BuildContext&) { return page; });
  return tessel::BaseNavigator::push(ctx, std::move(page));
}

rt::Future<std::any> showNestedSheet(tk::BuildContext& ctx, tessel::SheetContentBuilder builder,
                                     std::vector<double> detents) {
  if (tessel::isSheetPage(ctx)) return pushSheetPage(ctx, std::move(builder));
  // The paged sheet paints its own surface; a side sheet shows nothing around it, so a tap on the
  // empty area above a short sheet reaches its dismissal over the scrim.
  tessel::SheetProps props;
  props.backgroundColor = tk::colors::transparent;
  props.detents = std::move(detents);
  return tessel::showSheet(nestedPaged(std::move(builder)), ctx, props);
}

rt::Future<std::any> showNestedExtend(tk::BuildContext& ctx, tessel::SheetContentBuilder builder,
                                      tessel::ExtendProps props) {
  if (tessel::isSheetPage(ctx)) return pushSheetPage(ctx, std::move(builder));
  // The wrap is for a side sheet; on mobile, or with forcePage set, the builder goes on bare
  // because the result is a full page.
  if (!tessel::ViewScope::isMobileOf(ctx) && !props.forcePage) builder = nestedPaged(std::move(builder));
  return tessel::showExtend(ctx, std::move(builder), props);
}

}  // namespace ks::ui
