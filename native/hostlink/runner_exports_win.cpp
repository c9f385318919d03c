// The runner's exports on Windows: the running main window is the top-level window titled
// "Kestrova"; activation restores it and brings it to the front.
#include "native/hostlink/desktop_services.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/window_calls.h"
#include <windows.h>

extern "C" {

// A proxy setting of ours left by a process that ended abruptly is switched off; the user's own
// setting is left alone. True when nothing stale remains.
HOSTLINK_API bool verdane_clear_stale_proxy(void) { return hostlink::desktop::stopSystemProxy(); }

HOSTLINK_API void* verdane_find_running_window(void) { return FindWindowW(nullptr, L"Kestrova"); }

HOSTLINK_API void verdane_activate_window(void* window) {
  HWND w = static_cast<HWND>(window);
  if (!w || !IsWindow(w)) return;
  if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
  // A window hidden to the tray is shown again.
  else if (!IsWindowVisible(w)) ShowWindow(w, SW_SHOW);
  SetForegroundWindow(w);
}

// Window messages become window signals; a close is refused while the app prevents it.
HOSTLINK_API bool verdane_window_message(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                         intptr_t* result) {
  return hostlink::windowMessage(window, message, wparam, lparam, result);
}

}  // extern "C"
