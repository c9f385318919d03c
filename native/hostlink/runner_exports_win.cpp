// The runner's exports on Windows: the running main window is the top-level window titled
// "Kestrova"; activation restores it and brings it to the front.
#include "native/hostlink/hostlink_abi.h"
#include <windows.h>

extern "C" {

// The system proxy is not set by this library yet, so nothing stale can be left behind.
HOSTLINK_API bool verdane_clear_stale_proxy(void) { return true; }

HOSTLINK_API void* verdane_find_running_window(void) { return FindWindowW(nullptr, L"Kestrova"); }

HOSTLINK_API void verdane_activate_window(void* window) {
  HWND w = static_cast<HWND>(window);
  if (!w || !IsWindow(w)) return;
  if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
  SetForegroundWindow(w);
}

// No window message is handled here yet: every one goes on to the runner's own handling.
HOSTLINK_API bool verdane_window_message(void*, uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }

}  // extern "C"
