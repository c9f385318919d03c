// A small engine library in place of the application ("data/app.so") for the Windows runner's
// tests: it makes a view window, renders a "frame" on a timer, and at its first frame does what
// the application does there through the native library: sets the minimum size and shows the
// window. Everything it sees goes to the log file KS_TEST_ENGINE_LOG, one line each.
// KS_TEST_ENGINE_CONSUME (a message number) is consumed instead of passed on; KS_TEST_ENGINE_FAIL
// makes creation fail.
#include "runner/engine_abi.h"
#include "native/hostlink/function_ids.h"
#include <windows.h>
#include <objbase.h>
#include <shellscalingapi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct KestrovaViewController {
  HWND host = nullptr;  // the view's first parent, until the runner adopts the view
  HWND view = nullptr;
  void (*frameCallback)(void*) = nullptr;
  void* frameContext = nullptr;
  int frames = 0;
};

namespace {

constexpr UINT_PTR kFrameTimer = 1;

void logLine(const std::string& line) {
  const char* path = std::getenv("KS_TEST_ENGINE_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

UINT consumedMessage() {
  const char* v = std::getenv("KS_TEST_ENGINE_CONSUME");
  return v && *v ? UINT(std::strtoul(v, nullptr, 10)) : 0;
}

// The messages the log tells about; the rest would only make it long.
bool logged(UINT message) {
  switch (message) {
    case WM_SHOWWINDOW:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_GETMINMAXINFO:
    case WM_FONTCHANGE:
      return true;
    default:
      return false;
  }
}

// One bridge call of the native library, the way the application makes it; its reply is logged.
bool postReply(int64_t port, const uint8_t* data, intptr_t len) {
  logLine("reply " + std::to_string(port) + " " + std::to_string(len > 0 ? data[0] : -1));
  return true;
}

void bridgeCall(int32_t function, const void* args, int32_t length) {
  HMODULE hostlink = GetModuleHandleW(L"hostlink.dll");
  if (!hostlink) return;
  using StorePost = void (*)(bool (*)(int64_t, const uint8_t*, intptr_t));
  using NewBuffer = uint8_t* (*)(int32_t);
  using Call = void (*)(int32_t, int64_t, uint8_t*, int32_t, int32_t);
  auto storePost = reinterpret_cast<StorePost>(reinterpret_cast<void*>(GetProcAddress(hostlink, "hostlink_store_post")));
  auto newBuffer = reinterpret_cast<NewBuffer>(reinterpret_cast<void*>(GetProcAddress(hostlink, "hostlink_buffer_new")));
  auto call = reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(hostlink, "hostlink_call")));
  if (!storePost || !newBuffer || !call) return;
  storePost(&postReply);
  uint8_t* buffer = newBuffer(length > 0 ? length : 1);
  if (length) std::memcpy(buffer, args, size_t(length));
  call(function, function, buffer, length > 0 ? length : 1, length);
}

void firstFrame(KestrovaViewController* c) {
  HWND top = GetAncestor(c->view, GA_ROOT);
  logLine(std::string("frame visible=") + (IsWindowVisible(top) ? "1" : "0"));
  if (!GetModuleHandleW(L"hostlink.dll")) {
    // No native library: nothing else would show it.
    ShowWindow(top, SW_SHOW);
    return;
  }
  const double minimum[2] = {380, 400};
  bridgeCall(hostlink::fn::windowSetMinimumSize, minimum, sizeof minimum);
  bridgeCall(hostlink::fn::windowShow, nullptr, 0);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* c = reinterpret_cast<KestrovaViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_TIMER && wparam == kFrameTimer && c) {
    // A frame was "rendered".
    if (auto callback = c->frameCallback) {
      c->frameCallback = nullptr;
      callback(c->frameContext);
    }
    if (c->frames++ == 0) firstFrame(c);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

KestrovaViewController* create(const KestrovaEngineProject* project, int width, int height) {
  std::string line = "create " + std::to_string(width) + "x" + std::to_string(height) + " app=" + project->appPath +
                     " args=";
  for (int i = 0; i < project->argc; ++i) line += std::string(i ? "|" : "") + project->argv[i];
  logLine(line);
  // The runner's thread is a single-threaded apartment already: asking for another fails.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  logLine(std::string("com ") + (com == RPC_E_CHANGED_MODE ? "sta" : "none"));
  if (SUCCEEDED(com)) CoUninitialize();
  // The console device opens only for a process attached to a console.
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  logLine(std::string("console ") + (console != INVALID_HANDLE_VALUE ? "yes" : "no"));
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  if (const char* fail = std::getenv("KS_TEST_ENGINE_FAIL"); fail && *fail) return nullptr;

  WNDCLASSW wc{};
  wc.lpfnWndProc = &viewProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"KestrovaTestEngineView";
  RegisterClassW(&wc);
  auto* c = new KestrovaViewController();
  c->host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr, wc.hInstance, nullptr);
  c->view = CreateWindowExW(0, wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, c->host, nullptr,
                            wc.hInstance, nullptr);
  SetWindowLongPtrW(c->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
  SetTimer(c->view, kFrameTimer, 30, nullptr);
  return c;
}

void* view(KestrovaViewController* c) { return c->view; }

void processExternal(KestrovaViewController* c, void* viewWindow, uint32_t message, uintptr_t, intptr_t) {
  logLine("external " + std::to_string(message) + (viewWindow == c->view ? " view" : " other"));
}

bool handleTopLevel(KestrovaViewController*, void*, uint32_t message, uintptr_t, intptr_t, intptr_t* result) {
  if (message == consumedMessage()) {
    logLine("consumed " + std::to_string(message));
    *result = 0;
    return true;
  }
  if (logged(message)) logLine("engine " + std::to_string(message));
  return false;
}

bool registerPlugin(KestrovaViewController*, const char* name) {
  logLine(std::string("plugin ") + name);
  return true;
}

void setNextFrameCallback(KestrovaViewController* c, void (*callback)(void*), void* context) {
  logLine("frame-callback");
  c->frameCallback = callback;
  c->frameContext = context;
}

void reloadSystemFonts(KestrovaViewController*) { logLine("fonts"); }

void destroy(KestrovaViewController* c) {
  logLine("destroy");
  if (IsWindow(c->view)) DestroyWindow(c->view);
  if (IsWindow(c->host)) DestroyWindow(c->host);
  delete c;
}

unsigned monitorDpi(void* monitor) {
  UINT x = 96, y = 96;
  if (FAILED(GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y))) x = 96;
  logLine("dpi " + std::to_string(x));
  return x;
}

void resyncOutputStreams() { logLine("resync"); }

const KestrovaEngineApi kApi{KESTROVA_ENGINE_API_VERSION, &create, &view, &processExternal, &handleTopLevel,
                             &registerPlugin, &setNextFrameCallback, &reloadSystemFonts, &destroy, &monitorDpi,
                             &resyncOutputStreams};

}  // namespace

extern "C" __declspec(dllexport) const KestrovaEngineApi* kestrova_engine_api(void) { return &kApi; }
