#pragma once
// Opens the app's nested pages and sheets the same way everywhere: a page or sheet opened from
// inside a paged sheet becomes the sheet's next page; elsewhere a page opens by the layout, and a
// sheet opens as a bottom sheet (mobile) or a side sheet holding its own page navigator.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/overlays/sheet.h"

#include <any>
#include <vector>

namespace ks::ui {

// Pushes `page` on the sheet's page navigator when the context is a sheet page, else as a card
// page (mobile) or fade page (wider layouts); completes with the page's result when it closes.
rt::Future<std::any> pushNestedPage(tk::BuildContext& ctx, tk::ViewPtr page);

// The sheet's next page from a sheet page; else a sheet (bottom sheet snapping at `detents` of
// the height on mobile, a side sheet elsewhere) whose first page `builder` builds and inside which
// later pages stay. Completes with the result the sheet or page closes with.
rt::Future<std::any> showNestedSheet(tk::BuildContext& ctx, tessel::SheetContentBuilder builder,
                                     std::vector<double> detents = {0.5625, 0.9});

// The sheet's next page from a sheet page; else the kit's extended page: a full page on mobile or
// when `props` force it, otherwise a side sheet whose first page can push further pages into it.
rt::Future<std::any> showNestedExtend(tk::BuildContext& ctx, tessel::SheetContentBuilder builder,
                                      tessel::ExtendProps props = {});

}  // namespace ks::ui
