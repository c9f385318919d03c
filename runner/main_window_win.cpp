#include "runner/main_window_win.h"
#include "runner/title_bar.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace ks::runner {

namespace {

// The program's icon group in the resources.
constexpr int kIconResource = 101;
// Window objects alive; the class is registered while there are any.
int g_liveWindows = 0;
bool g_classRegistered = false;

// Non-client areas follow the monitor's DPI where the system can do it (Windows 10 1607 on).
void enableNonClientDpiScaling(HWND window) {
  HMODULE user32 = LoadLibraryW(L"User32.dll");
  if (!user32) return;
  using EnableFn = BOOL(WINAPI*)(HWND);
  if (auto enable = reinterpret_cast<EnableFn>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
    enable(window);
  FreeLibrary(user32);
}

}  // namespace

const wchar_t* Win32Window::className() { return L"KestrovaRunnerWindow"; }

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window() {
  destroy();
  if (--g_liveWindows == 0 && g_classRegistered) {
    UnregisterClassW(className(), GetModuleHandleW(nullptr));
    g_classRegistered = false;
  }
}

bool Win32Window::create(const std::wstring& title, POINT origin, SIZE size) {
  destroy();
  if (!g_classRegistered) {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &Win32Window::windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(kIconResource));
    wc.lpszClassName = className();
    g_classRegistered = RegisterClassW(&wc) != 0;
    if (!g_classRegistered) return false;
  }
  const double scale = monitorDpi(MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST)) / 96.0;
  HWND window = CreateWindowExW(0, className(), title.c_str(), WS_OVERLAPPEDWINDOW, origin.x, origin.y,
                                int(size.cx * scale), int(size.cy * scale), nullptr, nullptr, GetModuleHandleW(nullptr),
                                this);
  if (!window) return false;
  applyTitleBarTheme(window);
  return onCreate();
}

void Win32Window::destroy() {
  if (window_) DestroyWindow(window_);
}

unsigned Win32Window::monitorDpi(HMONITOR) { return 96; }

RECT Win32Window::clientArea() const {
  RECT r{};
  if (window_) GetClientRect(window_, &r);
  return r;
}

void Win32Window::setChildContent(HWND content) {
  child_ = content;
  SetParent(content, window_);
  const RECT r = clientArea();
  MoveWindow(content, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  SetFocus(content);
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    enableNonClientDpiScaling(window);
    self->window_ = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->messageHandler(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      window_ = nullptr;
      child_ = nullptr;
      onDestroy();
      if (quitOnClose_) PostQuitMessage(0);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (child_) {
        const RECT r = clientArea();
        MoveWindow(child_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      }
      return 0;
    case WM_ACTIVATE:
      if (child_) SetFocus(child_);
      return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      applyTitleBarTheme(window);
      return 0;
    default:
      // The window's own handle: after WM_DESTROY the object no longer speaks for it.
      return DefWindowProcW(window_ ? window_ : window, message, wparam, lparam);
  }
}

const std::vector<std::string>& MainWindow::pluginNames() { return enginePluginNames(); }

MainWindow::MainWindow(const KestrovaEngineApi* engine, EngineProject project, WindowMessageHook hook)
    : engine_(engine), project_(std::move(project)), hook_(hook) {
  cProject_ = engineProjectView(project_, argv_);
}

MainWindow::~MainWindow() { releaseViewController(); }

unsigned MainWindow::monitorDpi(HMONITOR monitor) {
  if (engine_ && engine_->version == KESTROVA_ENGINE_API_VERSION && engine_->monitorDpi) {
    if (const unsigned dpi = engine_->monitorDpi(monitor)) return dpi;
  }
  return Win32Window::monitorDpi(monitor);
}

bool MainWindow::onCreate() {
  if (!engine_ || engine_->version != KESTROVA_ENGINE_API_VERSION) return false;
  const RECT frame = clientArea();
  controller_ = engine_->create(&cProject_, frame.right - frame.left, frame.bottom - frame.top);
  if (!controller_) return false;
  HWND view = static_cast<HWND>(engine_->view(controller_));
  if (!view) {
    releaseViewController();
    return false;
  }
  for (const auto& name : pluginNames()) engine_->registerPlugin(controller_, name.c_str());
  setChildContent(view);
  // The application shows the window once it has placed it; the frame is only asked for here.
  engine_->setNextFrameCallback(controller_, [](void*) {}, nullptr);
  RedrawWindow(view, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  return true;
}

void MainWindow::onDestroy() { releaseViewController(); }

void MainWindow::releaseViewController() {
  if (!controller_) return;
  KestrovaViewController* c = controller_;
  controller_ = nullptr;
  engine_->destroy(c);
}

LRESULT MainWindow::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (controller_) {
    if (message == WM_SHOWWINDOW || message == WM_SIZE)
      engine_->processExternalWindowMessage(controller_, engine_->view(controller_), message, wparam, lparam);
    intptr_t result = 0;
    if (engine_->handleTopLevelWindowMessage(controller_, window, message, wparam, lparam, &result)) return result;
    if (hook_) {
      intptr_t handled = 0;
      if (hook_(window, message, wparam, lparam, &handled)) return handled;
    }
  }
  // Only an engine that still runs lays its text out again.
  if (message == WM_FONTCHANGE && controller_) engine_->reloadSystemFonts(controller_);
  return Win32Window::messageHandler(window, message, wparam, lparam);
}

}  // namespace ks::runner
