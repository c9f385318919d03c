#pragma once
// Opens the app's nested pages the same way everywhere: a page opened from inside a paged sheet
// becomes the sheet's next page, any other one a page by the layout.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/element.h"

#include <any>

namespace ks::ui {

// The context's nearest navigator holds a paged sheet's pages.
bool isSheetPage(tk::BuildContext& ctx);

// Pushes `page` on the sheet's page navigator when the context is a sheet page, else as a card
// page (mobile) or fade page (wider layouts); completes with the page's result when it closes.
rt::Future<std::any> pushNestedPage(tk::BuildContext& ctx, tk::ViewPtr page);

}  // namespace ks::ui
