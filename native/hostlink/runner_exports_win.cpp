// The runner's exports on Windows: the running main window is the top-level window titled
// "Kestrova" that carries this data folder (a window property holding a digest of the folder,
// set on the window's first message); activation restores it and brings it to the front.
#include "native/hostlink/desktop_services.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/window_calls.h"
#include <atomic>
#include <system_error>
#include <windows.h>

namespace {

constexpr const wchar_t* kHomeProperty = L"KestrovaDataHome";

// The data folder's digest (FNV-1a over the absolute, normalised, lower-cased path); never 0,
// which GetPropW gives for a window without the property. 0 when no folder is known.
uintptr_t dataHomeKey() {
  const std::filesystem::path home = hostlink::desktop::dataHomePath();
  if (home.empty()) return 0;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(home, ec), ec);
  if (ec) full = std::filesystem::absolute(home, ec).lexically_normal();
  std::wstring text = full.wstring();
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  if (!text.empty()) CharLowerBuffW(text.data(), DWORD(text.size()));
  uint64_t h = 1469598103934665603ull;
  for (wchar_t c : text) {
    h ^= uint16_t(c);
    h *= 1099511628211ull;
  }
  return uintptr_t(h) | 1;
}

}  // namespace

extern "C" {

// A proxy setting of ours left by a process that ended abruptly (the data folder's stale-proxy
// marker says so) gives way to the user's earlier setting; any other setting is left alone. True
// when nothing stale remains.
HOSTLINK_API bool verdane_clear_stale_proxy(void) {
  const auto marker = hostlink::desktop::staleProxyMarkerPath();
  return marker.empty() || hostlink::desktop::clearStaleProxy(marker);
}

HOSTLINK_API void* verdane_find_running_window(void) {
  const uintptr_t home = dataHomeKey();
  if (!home) return nullptr;
  for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, L"Kestrova"); w; w = FindWindowExW(nullptr, w, nullptr, L"Kestrova"))
    if (reinterpret_cast<uintptr_t>(GetPropW(w, kHomeProperty)) == home) return w;
  return nullptr;
}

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
  static std::atomic<void*> marked{nullptr};
  if (window && marked.exchange(window) != window)
    SetPropW(static_cast<HWND>(window), kHomeProperty, reinterpret_cast<HANDLE>(dataHomeKey()));
  if (message == WM_DESTROY) RemovePropW(static_cast<HWND>(window), kHomeProperty);
  return hostlink::windowMessage(window, message, wparam, lparam, result);
}

}  // extern "C"
