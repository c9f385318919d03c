#pragma once
// Which navigator sheets and popups are pushed on.
#include "platform/toolkit/widgets/element.h"

namespace tk {
class NavigatorState;
}

namespace tessel {

// The navigator a sheet or popup opened from `ctx` goes on: the nearest one. Fails (as
// tk::Navigator::of does) when there is none.
tk::NavigatorState* sheetNavigatorOf(tk::BuildContext& ctx);

}  // namespace tessel
