// The runner's exports on X11: the running main window is found and activated the way a window
// manager sees it (the EWMH client list, else the root's children), through libX11 loaded when
// first needed, so that the library also loads where no X server or libX11 exists.
#include "native/hostlink/desktop_services.h"
#include "native/hostlink/hostlink_abi.h"
#include <cstring>
#include <dlfcn.h>
#include <string>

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
  int (*flush)(Display*) = nullptr;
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
             sym(x.flush, "XFlush");
      return x;
    }();
    return x;
  }
};

constexpr const char* kTitle = "Kestrova";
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

// The app's window carries its title and a window class; Qt's helper windows named after the
// application (the tray watcher, 1 x 1) carry no class.
bool isMainWindow(const X11& x, Display* d, Window w) {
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
  return count > 0;
}

Window findMainWindow(const X11& x, Display* d) {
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
      if (isMainWindow(x, d, list[i])) {
        const Window found = list[i];
        x.free(data);
        return found;
      }
    x.free(data);
  }
  // Without a window manager every top-level window is a child of the root (hidden ones too).
  Window rootOut = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (x.queryTree(d, root, &rootOut, &parent, &children, &n) && children) {
    for (unsigned int i = 0; i < n && !found; ++i)
      if (isMainWindow(x, d, children[i])) found = children[i];
    x.free(children);
  }
  return found;
}

}  // namespace

extern "C" {

// A proxy setting of ours left by a process that ended abruptly is switched off; the user's own
// setting is left alone. True when nothing stale remains.
HOSTLINK_API bool verdane_clear_stale_proxy(void) { return hostlink::desktop::stopSystemProxy(); }

HOSTLINK_API void* verdane_find_running_window(void) {
  const X11& x = X11::get();
  if (!x.ok) return nullptr;
  Display* d = x.openDisplay(nullptr);
  if (!d) return nullptr;
  const Window w = findMainWindow(x, d);
  x.closeDisplay(d);
  return reinterpret_cast<void*>(w);
}

// Asks the window manager to activate the window, as a pager or task bar does.
HOSTLINK_API void verdane_activate_window(void* window) {
  const X11& x = X11::get();
  if (!x.ok || !window) return;
  Display* d = x.openDisplay(nullptr);
  if (!d) return;
  const Window w = reinterpret_cast<Window>(window);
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

// No window message is handled here yet: every one goes on to the runner's own handling.
HOSTLINK_API bool verdane_window_message(void*, uint32_t, uintptr_t, intptr_t, intptr_t*) { return false; }

}  // extern "C"
