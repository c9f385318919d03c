/*
 * Carries out the window calls with Win32 functions on the app's top-level window and turns that
 * window's messages into signals. The two halves meet in one WindowState: runWindowCall stores the
 * sinks, the close veto, the frame choice and the minimum size, and windowMessage acts on them
 * when the system asks. Calls run directly on the calling thread. The mutex covers the sinks and
 * the minimum size, and is not recursive, so it must be free when emit or minimumTrackSize is
 * called. Bounds pass unscaled; only the minimum size is kept in logical pixels.
 */
#include "native/hostlink/window_calls.h"
#include "native/hostlink/function_ids.h"
#include "platform/system/windows/own_window.h"
#include <windows.h>
#include <windowsx.h>
#include <dwmapi.h>
#include <shellscalingapi.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace hostlink {

namespace {

using wire::In;
using wire::Out;

// The same list stands in window_qt.cpp, and a signal must have the same number in both.
enum Signal : int32_t {
  sClose = 0, sMaximize, sUnmaximize, sMinimize, sRestore, sGeometryChanged, sEnterFullScreen, sLeaveFullScreen,
  sShouldTerminate, sActivate, sLifecycleHidden, sLifecycleInactive, sLifecycleResumed
};

struct WindowState {
  std::mutex mu;
  PostFn post;
  std::vector<int64_t> sinks;
  bool preventClose = false;
  // The system caption is hidden: its strip belongs to the app's own header.
  bool frameless = false;
  // The last state seen by WM_SIZE, which reports the present state but not the change.
  bool wasMaximized = false, wasMinimized = false;
  // The smallest window the user may size to, in logical pixels (scaled by the window's DPI).
  double minWidth = 0, minHeight = 0;
  // Posts with mu locked, so post must not register a sink or emit in turn. With no sinks the
  // empty post is never called.
  void emit(int32_t s) {
    std::lock_guard lock(mu);
    Out out(0);
    out.i32(s);
    for (auto port : sinks) post(port, out.data());
  }
};
// Never destroyed, so a message that arrives while the process ends still finds it.
WindowState& state() {
  static auto* s = new WindowState();
  return *s;
}

// Looked up again for each call instead of being kept, so no stale handle is used after the window
// has gone.
HWND mainWindow() { return ks::sys::ownWindowTitled(L"Kestrova"); }

std::vector<uint8_t> fail(const std::string& text) {
  Out out(1);
  out.text(text);
  return std::move(out.data());
}
std::vector<uint8_t> ok() { return {0}; }
std::vector<uint8_t> flag(bool v) {
  Out out(0);
  out.boolean(v);
  return std::move(out.data());
}
void writeF64(Out& out, double d) {
  uint64_t b;
  std::memcpy(&b, &d, 8);
  out.u64(b);
}
// The right and bottom edges lie just outside the rectangle, so plain differences give the size:
// 100 to 900 is 800 wide.
void writeRect(Out& out, const RECT& r) {
  writeF64(out, r.left);
  writeF64(out, r.top);
  writeF64(out, r.right - r.left);
  writeF64(out, r.bottom - r.top);
}
std::optional<double> optF64(In& in) {
  if (!in.boolean()) return std::nullopt;
  return in.f64();
}
// Full screen means no caption and a rectangle equal to the whole monitor, taskbar area included.
// If either rectangle cannot be read, the answer is false.
bool isFullScreen(HWND w) {
  RECT r;
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetWindowRect(w, &r) || !GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &mi)) return false;
  return !(GetWindowLongW(w, GWL_STYLE) & WS_CAPTION) && EqualRect(&r, &mi.rcMonitor);
}

struct Display {
  MONITORINFO info;
  double scale;
};

// The last parameter carries the caller's vector. TRUE keeps the enumeration going, so a monitor
// that cannot be read is left out without losing the others.
BOOL CALLBACK collectDisplay(HMONITOR m, HDC, LPRECT, LPARAM data) {
  auto* out = reinterpret_cast<std::vector<Display>*>(data);
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (!GetMonitorInfoW(m, &mi)) return TRUE;
  // Each monitor's own scale: a window on another monitor has another DPI.
  UINT dpiX = 96, dpiY = 96;
  // A DPI of 144 gives a scale of 1.5; a failed query falls back to 96, which is 1.0.
  if (FAILED(GetDpiForMonitor(m, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0) dpiX = 96;
  out->push_back(Display{mi, dpiX / 96.0});
  return TRUE;
}

// The stored minimum at the window's DPI, in physical pixels; none while no minimum is set.
std::optional<SIZE> minimumTrackSize(HWND w) {
  auto& s = state();
  // Copied under the lock, which is released before the window is queried.
  double width, height;
  {
    std::lock_guard lock(s.mu);
    width = s.minWidth;
    height = s.minHeight;
  }
  if (width <= 0 && height <= 0) return std::nullopt;
  const double scale = GetDpiForWindow(w) / 96.0;
  // Adding 0.5 rounds to the nearest pixel: 333 at a scale of 1.25 is 416.25 and becomes 416. A
  // dimension left at 0 stays 0 and sets no limit.
  return SIZE{LONG(width * scale + 0.5), LONG(height * scale + 0.5)};
}

}  // namespace

std::optional<std::vector<uint8_t>> runWindowCall(int function, In& in, const PostFn& post) {
  if (function < fn::windowEnsureInitialized || function > fn::windowUnmaximize) return std::nullopt;
  // Handled before the window is looked up, so a sink can register while no window exists yet.
  if (function == fn::windowSignals) {
    int64_t port = std::strtoll(in.text().c_str(), nullptr, 10);
    std::lock_guard lock(state().mu);
    state().post = post;
    state().sinks.push_back(port);
    return ok();
  }
  HWND w = mainWindow();
  if (!w) return fail("the app has no main window");
  switch (function) {
    case fn::windowEnsureInitialized:
      return ok();
    case fn::windowFocus:
      if (GetForegroundWindow() != w) SetForegroundWindow(w);
      return ok();
    case fn::windowGetBounds: {
      RECT r;
      if (!GetWindowRect(w, &r)) return fail("the window's bounds cannot be read");
      Out out(0);
      writeRect(out, r);
      return std::move(out.data());
    }
    case fn::windowGetCursorPosition: {
      POINT p{};
      GetCursorPos(&p);
      Out out(0);
      writeF64(out, p.x);
      writeF64(out, p.y);
      return std::move(out.data());
    }
    case fn::windowGetDisplays: {
      std::vector<Display> monitors;
      // The callback runs before this call returns, so a pointer to the local vector is enough.
      EnumDisplayMonitors(nullptr, nullptr, &collectDisplay, reinterpret_cast<LPARAM>(&monitors));
      Out out(0);
      out.u32(uint32_t(monitors.size()));
      for (const auto& m : monitors) {
        writeRect(out, m.info.rcMonitor);
        writeRect(out, m.info.rcWork);
        writeF64(out, m.scale);
        out.boolean(m.info.dwFlags & MONITORINFOF_PRIMARY);
      }
      return std::move(out.data());
    }
    case fn::windowHide:
      ShowWindow(w, SW_HIDE);
      return ok();
    case fn::windowIsAlwaysOnTop:
      return flag(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
    case fn::windowIsEffectSupported: {
      int32_t effect = in.i32();
      // Mica needs Windows 11 (build 22000), blur the acrylic backdrop of the same API.
      OSVERSIONINFOW v{};
      v.dwOSVersionInfoSize = sizeof(v);
      using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
      // RtlGetVersion reports the actual system version, whereas the usual version functions
      // depend on the program's manifest. It is looked up at run time, and a missing function
      // counts as no support.
      auto rtl = reinterpret_cast<RtlGetVersionFn>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
      bool win11 = rtl && rtl(&v) == 0 && v.dwBuildNumber >= 22000;
      return flag(effect == 0 || win11);
    }
    case fn::windowIsFullScreen:
      return flag(isFullScreen(w));
    case fn::windowIsMaximized:
      return flag(IsZoomed(w));
    case fn::windowIsMinimized:
      return flag(IsIconic(w));
    case fn::windowIsVisible:
      return flag(IsWindowVisible(w));
    case fn::windowMaximize:
      ShowWindow(w, SW_MAXIMIZE);
      return ok();
    case fn::windowMinimize:
      ShowWindow(w, SW_MINIMIZE);
      return ok();
    case fn::windowSetAlwaysOnTop:
      // The flags keep position, size and activation, so the zeros are ignored and only the
      // stacking changes.
      SetWindowPos(w, in.boolean() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return ok();
    case fn::windowSetBounds: {
      auto x = optF64(in), y = optF64(in), width = optF64(in), height = optF64(in);
      RECT r;
      if (!GetWindowRect(w, &r)) return fail("the window's bounds cannot be read");
      // An absent value is filled in from the current rectangle: with edges at 100 and 900, x =
      // 200 alone gives a left edge of 200 and keeps the width of 800.
      int nx = x ? int(*x) : r.left, ny = y ? int(*y) : r.top;
      int nw = width ? int(*width) : r.right - r.left, nh = height ? int(*height) : r.bottom - r.top;
      SetWindowPos(w, nullptr, nx, ny, nw, nh, SWP_NOZORDER | SWP_NOACTIVATE);
      return ok();
    }
    case fn::windowSetEffect: {
      int32_t effect = in.i32();
      // The tint has to be consumed, or the brightness flag would be read from the wrong place.
      if (in.boolean()) (void)in.u32();  // the tint: the system backdrop draws its own
      bool hasBrightness = in.boolean();
      int32_t brightness = hasBrightness ? in.i32() : 0;
      // Dark only when a brightness was sent and it is 1; no brightness means light.
      BOOL dark = hasBrightness && brightness == 1;
      DwmSetWindowAttribute(w, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark, sizeof(dark));
      // Effect 1 becomes 2 and effect 2 becomes 3; any other value switches the backdrop off.
      int backdrop = effect == 1 ? 2 /* mica */ : effect == 2 ? 3 /* acrylic */ : 1 /* none */;
      DwmSetWindowAttribute(w, 38 /* DWMWA_SYSTEMBACKDROP_TYPE */, &backdrop, sizeof(backdrop));
      return ok();
    }
    case fn::windowSetFullScreen:
      if (!in.boolean() && isFullScreen(w)) ShowWindow(w, SW_RESTORE);
      return ok();
    case fn::windowSetMinimumSize: {
      const double width = in.f64(), height = in.f64();
      {
        // The inner block ends the lock before minimumTrackSize takes the same mutex.
        std::lock_guard lock(state().mu);
        state().minWidth = width;
        state().minHeight = height;
      }
      // WM_GETMINMAXINFO keeps it from here on; a window already smaller grows to it now.
      RECT r;
      const auto least = minimumTrackSize(w);
      // Each side only grows: a window of 500 x 700 with a minimum of 600 x 400 becomes 600 x 700.
      if (least && GetWindowRect(w, &r) && (r.right - r.left < least->cx || r.bottom - r.top < least->cy))
        SetWindowPos(w, nullptr, 0, 0, std::max(r.right - r.left, least->cx), std::max(r.bottom - r.top, least->cy),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return ok();
    }
    case fn::windowSetPreventClose:
      state().preventClose = in.boolean();
      return ok();
    case fn::windowSetRoundedCorners: {
      int corner = in.boolean() ? 2 /* round */ : 1 /* do not round */;
      DwmSetWindowAttribute(w, 33 /* DWMWA_WINDOW_CORNER_PREFERENCE */, &corner, sizeof(corner));
      return ok();
    }
    case fn::windowSetSkipTaskbar: {
      bool skip = in.boolean();
      const LONG ex = GetWindowLongW(w, GWL_EXSTYLE);
      // The two styles are switched as a pair, since a tool window stays off the taskbar and an
      // app window is put on it.
      const LONG next = skip ? (ex | WS_EX_TOOLWINDOW) & ~WS_EX_APPWINDOW : (ex & ~WS_EX_TOOLWINDOW) | WS_EX_APPWINDOW;
      if (next != ex) SetWindowLongW(w, GWL_EXSTYLE, next);
      return ok();
    }
    case fn::windowSetTitleBarStyle: {
      // Hidden keeps the caption and sizing-frame styles, so the resize borders, snapping and the
      // system's window animations stay; WM_NCCALCSIZE then hands the caption's strip to the app.
      state().frameless = in.i32() == 0;
      LONG style = GetWindowLongW(w, GWL_STYLE);
      SetWindowLongW(w, GWL_STYLE, style | WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
      // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again, so the frame follows at once.
      // The frameless flag has to be set before this.
      SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
      return ok();
    }
    case fn::windowShow:
      // A shown window is left as it is: showing it again would disturb the input it is taking.
      if (!IsWindowVisible(w) || IsIconic(w)) ShowWindow(w, IsIconic(w) ? SW_RESTORE : SW_SHOW);
      return ok();
    case fn::windowStartDragging:
      // The page's mouse capture must end before the system can take over the mouse. The caption
      // press is posted, not sent, so this call returns without waiting for the drag.
      ReleaseCapture();
      PostMessageW(w, WM_NCLBUTTONDOWN, HTCAPTION, 0);
      return ok();
    case fn::windowUnmaximize:
      ShowWindow(w, SW_RESTORE);
      return ok();
    default:
      return std::nullopt;
  }
}

namespace {

// The sizing frame's thickness at the window's DPI.
SIZE frameThickness(HWND w) {
  const UINT dpi = GetDpiForWindow(w);
  // The padding belongs to the visible frame on both axes: at 96 DPI the usual 4 + 4 makes 8
  // pixels.
  const int padded = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
  return SIZE{GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi) + padded, GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi) + padded};
}

}  // namespace

// True ends the handling with `*result` as the answer; false leaves the message to the runner.
// Most signals are sent on the way to false, so they do not change what the window does.
bool windowMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t* result) {
  auto& s = state();
  HWND w = static_cast<HWND>(window);
  switch (message) {
    case WM_NCCALCSIZE: {
      // With wparam zero, lparam points to a bare RECT instead of NCCALCSIZE_PARAMS, so the
      // default handling takes it.
      if (!s.frameless || !wparam) return false;
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
      // Saved first, because DefWindowProcW overwrites the rectangle with the client area below
      // the caption.
      const LONG top = p->rgrc[0].top;
      // The system's frame on the sides and the bottom; no caption on top. A maximised window
      // overhangs its monitor by the frame, which stays cut off there too.
      DefWindowProcW(w, WM_NCCALCSIZE, wparam, lparam);
      // A maximised window whose top lies at -8 with a frame of 8 gets its client area from 0, the
      // monitor's edge.
      p->rgrc[0].top = top + (IsZoomed(w) ? frameThickness(w).cy : 0);
      *result = 0;
      return true;
    }
    case WM_NCHITTEST: {
      if (!s.frameless) return false;
      const LRESULT hit = DefWindowProcW(w, WM_NCHITTEST, wparam, lparam);
      *result = hit;
      // Hits on the remaining borders keep the system's answer, and a maximised window has no edge
      // to resize.
      if (hit != HTCLIENT || IsZoomed(w)) return true;
      // The top edge lost its frame to the header: its first pixels still resize.
      const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      RECT r;
      GetWindowRect(w, &r);
      const SIZE frame = frameThickness(w);
      // With the top at 100 and a frame of 8, rows 100 to 107 resize. Within them the outer 16
      // pixels on the left and right act as corners.
      if (at.y >= r.top + frame.cy) return true;
      *result = at.x < r.left + 2 * frame.cx ? HTTOPLEFT : at.x >= r.right - 2 * frame.cx ? HTTOPRIGHT : HTTOP;
      return true;
    }
    case WM_GETMINMAXINFO: {
      const auto least = minimumTrackSize(w);
      if (!least) return false;
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      // The larger value wins, so the system's own minimum is never lowered.
      info->ptMinTrackSize.x = std::max(info->ptMinTrackSize.x, least->cx);
      info->ptMinTrackSize.y = std::max(info->ptMinTrackSize.y, least->cy);
      *result = 0;
      return true;
    }
    case WM_CLOSE:
      s.emit(sClose);
      // Default handling of WM_CLOSE destroys the window; answering it here keeps the window open
      // after the app was told.
      if (s.preventClose) {
        *result = 0;
        return true;
      }
      return false;
    case WM_QUERYENDSESSION:
      // Only announces the end of the session; the answer to the system is left to the default
      // handling.
      s.emit(sShouldTerminate);
      return false;
    case WM_SIZE: {
      bool maximized = wparam == SIZE_MAXIMIZED, minimized = wparam == SIZE_MINIMIZED;
      if (maximized && !s.wasMaximized) s.emit(sMaximize);
      if (!maximized && s.wasMaximized && !minimized) s.emit(sUnmaximize);
      if (minimized && !s.wasMinimized) s.emit(sMinimize);
      if (!minimized && s.wasMinimized) s.emit(sRestore);
      // Minimising keeps the memory of being maximised. A maximised window that is minimised and
      // brought back sends sMinimize, then sRestore, with no second sMaximize; if it comes back at
      // normal size, sUnmaximize is sent too.
      s.wasMaximized = maximized || (minimized && s.wasMaximized);
      s.wasMinimized = minimized;
      s.emit(sGeometryChanged);
      return false;
    }
    case WM_MOVE:
      s.emit(sGeometryChanged);
      return false;
    case WM_ACTIVATE:
      // Gaining activation sends two signals, sActivate and then sLifecycleResumed; losing it
      // sends only sLifecycleInactive.
      if (LOWORD(wparam) != WA_INACTIVE) s.emit(sActivate);
      s.emit(LOWORD(wparam) == WA_INACTIVE ? sLifecycleInactive : sLifecycleResumed);
      return false;
    case WM_SHOWWINDOW:
      // Zero means the window is being hidden. Showing sends nothing here; resumed comes with
      // WM_ACTIVATE.
      if (!wparam) s.emit(sLifecycleHidden);
      return false;
    default:
      (void)w;
      return false;
  }
}

}  // namespace hostlink
