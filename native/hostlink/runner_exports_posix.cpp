// The runner's exports on X11: the running main window of this data folder is found the way a
// window manager sees it (the EWMH client list), else anywhere in the window tree (a window hidden
// in the tray is a child of the root; one the window manager is still framing sits in its frame
// before it joins the list), through libX11 loaded when first needed, so that the library also
// loads where no X server or libX11 exists. The window carries its data folder in a property, set on its first
// event. Activation asks the app itself to show the window, then the window manager to raise it.
#include "native/hostlink/desktop_services.h"
#include "native/hostlink/hostlink_abi.h"
#include "native/hostlink/window_calls.h"
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <system_error>
#include <vector>

namespace {

using Display = struct _XDisplay;
using Window = unsigned long;
using Atom = unsigned long;

// The few libX11 calls used, resolved once.
struct X11 {
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  Window (*defaultRootWindow)(Display*) = nullptr;
  Atom (*internAtom)(Display*, const char*, int) = nullptr;
  int (*getWindowProperty)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*, unsigned long*, unsigned long*,
                           unsigned char**) = nullptr;
  int (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
  int (*fetchName)(Display*, Window, char**) = nullptr;
  int (*free)(void*) = nullptr;
  int (*sendEvent)(Display*, Window, int, long, void*) = nullptr;
  int (*changeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
  int (*flush)(Display*) = nullptr;
  using ErrorHandler = int (*)(Display*, void*);
  ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
  bool ok = false;

  static const X11& get() {
    static const X11 x = [] {
      X11 x;
      void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
      if (!lib) return x;
      auto sym = [lib](auto& fn, const char* name) { fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name)); return fn != nullptr; };
      x.ok = sym(x.openDisplay, "XOpenDisplay") && sym(x.closeDisplay, "XCloseDisplay") &&
             sym(x.defaultRootWindow, "XDefaultRootWindow") && sym(x.internAtom, "XInternAtom") &&
             sym(x.getWindowProperty, "XGetWindowProperty") && sym(x.queryTree, "XQueryTree") &&
             sym(x.fetchName, "XFetchName") && sym(x.free, "XFree") && sym(x.sendEvent, "XSendEvent") &&
             sym(x.flush, "XFlush") && sym(x.changeProperty, "XChangeProperty") &&
             sym(x.setErrorHandler, "XSetErrorHandler");
      return x;
    }();
    return x;
  }
};

constexpr const char* kTitle = "Kestrova";
constexpr const char* kHomeProperty = "_KESTROVA_HOME";
constexpr int kPropModeReplace = 0;
constexpr long kAnyPropertyType = 0;
constexpr int kClientMessage = 33;
constexpr long kSubstructureMask = (1L << 19) | (1L << 20);  // redirect | notify

// XClientMessageEvent as libX11 lays it out on 64-bit.
struct ClientMessage {
  int type;
  unsigned long serial;
  int sendEvent;
  Display* display;
  Window window;
  Atom messageType;
  int format;
  long data[5];
  long pad[24 - 12];
};

// The data folder as the windows carry it: absolute, without "." or "..", links resolved. Two
// copies on different data folders each run; a start on the same folder hands over.
std::string dataHomeKey() {
  const std::filesystem::path home = hostlink::desktop::dataHomePath();
  if (home.empty()) return {};
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(home, ec), ec);
  return ec ? std::filesystem::absolute(home, ec).lexically_normal().string() : canonical.string();
}

bool carriesHome(const X11& x, Display* d, Window w, const std::string& home) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x.getWindowProperty(d, w, x.internAtom(d, kHomeProperty, 0), 0, long(home.size() / 4 + 2), 0,
                          kAnyPropertyType, &type, &format, &count, &after, &data) != 0)
    return false;
  const bool same = data && format == 8 && after == 0 && count == home.size() && std::memcmp(data, home.data(), count) == 0;
  if (data) x.free(data);
  return same;
}

// The app's window carries its title, a window class and its data folder; Qt's helper windows
// named after the application (the tray watcher, 1 x 1) carry no class.
bool isMainWindow(const X11& x, Display* d, Window w, const std::string& home) {
  char* name = nullptr;
  if (!x.fetchName(d, w, &name) || !name) return false;
  const bool match = std::strcmp(name, kTitle) == 0;
  x.free(name);
  if (!match) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x.getWindowProperty(d, w, x.internAtom(d, "WM_CLASS", 0), 0, 64, 0, kAnyPropertyType, &type, &format, &count,
                          &after, &data) != 0)
    return false;
  if (data) x.free(data);
  return count > 0 && carriesHome(x, d, w, home);
}

// The first main window under `top`, breadth first, a few levels down (a frame's client sits one
// or two levels below the root).
Window findInTree(const X11& x, Display* d, Window top, const std::string& home) {
  std::vector<Window> level{top};
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<Window> next;
    for (Window w : level) {
      Window rootOut = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!x.queryTree(d, w, &rootOut, &parent, &children, &n) || !children) continue;
      for (unsigned int i = 0; i < n; ++i) {
        if (isMainWindow(x, d, children[i], home)) {
          const Window found = children[i];
          x.free(children);
          return found;
        }
        next.push_back(children[i]);
      }
      x.free(children);
    }
    level = std::move(next);
  }
  return 0;
}

Window findMainWindow(const X11& x, Display* d, const std::string& home) {
  const Window root = x.defaultRootWindow(d);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Managed windows: the window manager's list.
  if (x.getWindowProperty(d, root, x.internAtom(d, "_NET_CLIENT_LIST", 0), 0, 4096, 0, kAnyPropertyType, &type, &format,
                          &count, &after, &data) == 0 && data) {
    const auto* list = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count; ++i)
      if (isMainWindow(x, d, list[i], home)) {
        const Window found = list[i];
        x.free(data);
        return found;
      }
    x.free(data);
  }
  return findInTree(x, d, root, home);
}

// A window that goes while it is read answers with an error; Xlib's own handler would end the
// process for it, where here it only means "not this one".
int ignoreError(Display*, void*) { return 0; }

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
  const X11& x = X11::get();
  if (!x.ok) return nullptr;
  const std::string home = dataHomeKey();
  if (home.empty()) return nullptr;
  Display* d = x.openDisplay(nullptr);
  if (!d) return nullptr;
  const X11::ErrorHandler before = x.setErrorHandler(&ignoreError);
  const Window w = findMainWindow(x, d, home);
  x.closeDisplay(d);
  x.setErrorHandler(before);
  return reinterpret_cast<void*>(w);
}

// Asks the app to show its window (a hidden window is no longer the window manager's), then the
// window manager to activate it, as a pager or task bar does.
HOSTLINK_API void verdane_activate_window(void* window) {
  const X11& x = X11::get();
  if (!x.ok || !window) return;
  Display* d = x.openDisplay(nullptr);
  if (!d) return;
  const Window w = reinterpret_cast<Window>(window);
  ClientMessage show{};
  show.type = kClientMessage;
  show.window = w;
  show.messageType = x.internAtom(d, hostlink::kActivateMessage, 0);
  show.format = 32;
  x.sendEvent(d, w, 0, 0, &show);  // no event mask: to the client that made the window
  ClientMessage m{};
  m.type = kClientMessage;
  m.window = w;
  m.messageType = x.internAtom(d, "_NET_ACTIVE_WINDOW", 0);
  m.format = 32;
  m.data[0] = 2;  // from a pager or tool: the request comes from the user
  x.sendEvent(d, x.defaultRootWindow(d), 0, kSubstructureMask, &m);
  x.flush(d);
  x.closeDisplay(d);
}

// The first event of the runner's window marks it with the data folder; an event that could not
// reach the X server (a busy one refuses a connection) leaves the mark to the next event, so that a
// second start always finds the window. No event is handled here yet: every one goes on to the
// runner's own handling.
HOSTLINK_API bool verdane_window_message(void* window, uint32_t, uintptr_t, intptr_t, intptr_t*) {
  static std::atomic<uintptr_t> marked{0};
  const auto id = reinterpret_cast<uintptr_t>(window);
  if (id && marked.load() != id) {
    const X11& x = X11::get();
    const std::string home = dataHomeKey();
    if (!x.ok || home.empty()) {
      marked.store(id);  // nothing to mark it with
    } else if (Display* d = x.openDisplay(nullptr)) {
      x.changeProperty(d, Window(id), x.internAtom(d, kHomeProperty, 0), x.internAtom(d, "UTF8_STRING", 0), 8,
                       kPropModeReplace, reinterpret_cast<const unsigned char*>(home.data()), int(home.size()));
      x.flush(d);
      x.closeDisplay(d);
      marked.store(id);
    }
  }
  return false;
}

}  // extern "C"
