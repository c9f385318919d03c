#pragma once
// Which navigator sheets and popups are pushed on, and whether a view is a page inside a sheet.
#include "platform/toolkit/widgets/element.h"

namespace tk {
class NavigatorState;
}

namespace tessel {

// The navigator a sheet or popup opened from `ctx` goes on: the nearest one, or, while that is a
// sheet's page navigator or a tab's own navigator, the nearest one above it; so a sheet opened
// from a page inside a paged sheet goes over the whole sheet, and one opened from a tab's page
// over the side rail too. Fails (as tk::Navigator::of does) when there is none.
tk::NavigatorState* sheetNavigatorOf(tk::BuildContext& ctx);
// True when the nearest navigator is a sheet's page navigator.
bool isSheetPage(tk::BuildContext& ctx);

}  // namespace tessel
