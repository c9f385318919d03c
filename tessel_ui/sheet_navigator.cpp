/*
 * Forwards to the toolkit's lookup, adding no fallback of its own.
 */
#include "tessel_ui/sheet_navigator.h"

#include "platform/toolkit/widgets/navigator.h"

namespace tessel {

tk::NavigatorState* sheetNavigatorOf(tk::BuildContext& ctx) { return tk::Navigator::of(ctx); }

}  // namespace tessel
