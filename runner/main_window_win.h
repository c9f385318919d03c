#pragma once
// The runner's top-level window on Windows. `Win32Window` owns one native window of the runner's
// class (registered while any such object lives) and its child content; `MainWindow` hosts the
// engine's view over the whole client area and offers each message first to the engine, then to
// the native library's message hook, then to its own handling. The main window owns the engine's
// view controller from creation until the window is destroyed.
#include "runner/engine_abi.h"
#include "runner/engine_project.h"
#include <windows.h>
#include <string>
#include <vector>

namespace ks::runner {

// `verdane_window_message`: window, message, WPARAM, LPARAM and the result; true when handled.
using WindowMessageHook = bool (*)(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam, intptr_t* result);

class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Makes the window hidden at `origin` (physical pixels, unscaled) with `size` logical pixels
  // scaled by the DPI of the monitor nearest the origin, then runs onCreate; false when either fails.
  bool create(const std::wstring& title, POINT origin, SIZE size);
  void destroy();
  void setQuitOnClose(bool quit) { quitOnClose_ = quit; }
  HWND handle() const { return window_; }
  // Lays `content` over the whole client area and gives it the keyboard focus.
  void setChildContent(HWND content);
  RECT clientArea() const;

  // The window class's name, fixed for the process.
  static const wchar_t* className();

 protected:
  virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool onCreate() { return true; }
  virtual void onDestroy() {}
  // The DPI of a monitor; 96 unless a subclass asks someone who knows.
  virtual unsigned monitorDpi(HMONITOR monitor);

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
  HWND child_ = nullptr;
  bool quitOnClose_ = false;
};

class MainWindow : public Win32Window {
 public:
  // The plug-ins registered with the engine, in this order.
  static const std::vector<std::string>& pluginNames();

  // `engine` and `hook` may be null (no engine library, no native library or export).
  MainWindow(const KestrovaEngineApi* engine, EngineProject project, WindowMessageHook hook);
  ~MainWindow() override;
  bool hasViewController() const { return controller_ != nullptr; }

 protected:
  LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool onCreate() override;
  void onDestroy() override;
  unsigned monitorDpi(HMONITOR monitor) override;

 private:
  void releaseViewController();
  const KestrovaEngineApi* engine_;
  EngineProject project_;
  std::vector<const char*> argv_;
  KestrovaEngineProject cProject_{};
  WindowMessageHook hook_;
  KestrovaViewController* controller_ = nullptr;
};

}  // namespace ks::runner
