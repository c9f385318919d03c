#pragma once
// The application's root view: the root view of start-up with the app's pages. Until the app
// shell exists, every route shows the theme's surface.
#include "platform/toolkit/widgets/element.h"

namespace ks {

class Bootstrap;

// The root view over a booted start-up object.
tk::ViewPtr buildAppRoot(Bootstrap& boot);

}  // namespace ks
