/*
 * Reads the user's app theme from the registry and passes it to DWM as the dark-mode flag of one
 * window.
 */
#include "runner/title_bar.h"
#include <windows.h>
#include <dwmapi.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace ks::runner {

std::optional<uint32_t> appsUseLightTheme() {
  DWORD value = 0, size = sizeof value;
  const LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                  L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  return uint32_t(value);
}

void applyTitleBarTheme(void* window) {
  const auto light = appsUseLightTheme();
  if (!light) return;  // the system's default bar
  // The setting means "light" and the attribute "dark", so 0 becomes TRUE and 1 becomes FALSE.
  // FALSE is sent too, so that a dark bar can turn light again.
  const BOOL dark = *light == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(static_cast<HWND>(window), DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);
}

}  // namespace ks::runner
