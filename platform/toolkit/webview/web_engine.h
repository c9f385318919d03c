#pragma once
// Qt WebEngine behind the web view: the process's engine start-up, its environments and surfaces.
#include "platform/toolkit/webview/engine_startup.h"
#include "platform/toolkit/webview/web_view.h"

namespace tk {

// The setting that says the engine does not start: KESTROVA_WEB_ENGINE=off (tests without it).
bool webEngineSwitchedOff();

}  // namespace tk
