#pragma once
// The application's root view: the kit root with the app's themes, message tables and locales
// around the app's pages. Boot grows what it is handed; the pages fill `home`.
#include "platform/toolkit/widgets/element.h"

namespace ks {

// The kit root for the app, with `home` as its first page (none: the theme's empty surface).
tk::ViewPtr buildAppRoot(tk::ViewPtr home = nullptr);

}  // namespace ks
