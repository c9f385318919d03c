// This process's top-level window of a title: a copy of the app running on another data folder
// has a window of the same title. Windows only.
#pragma once

#include <windows.h>

namespace ks::sys {

inline HWND ownWindowTitled(const wchar_t* title) {
  for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, title); w; w = FindWindowExW(nullptr, w, nullptr, title)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId()) return w;
  }
  return nullptr;
}

}  // namespace ks::sys
