#pragma once
// The library's tray icon: show (or replace) and hide are synchronous, the menu opens
// synchronously, and the user's interactions arrive as a stream.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"

namespace ks::hostlink {

// Shows the icon with `content` or replaces the content of the icon shown; throws the library's
// text (HostLinkTextError).
void showTray(const TrayContent& content);
void hideTray();
// Opens the icon's context menu; false when no icon is shown.
bool openTrayMenu();
rt::Stream<TraySignal> traySignals();

}  // namespace ks::hostlink
