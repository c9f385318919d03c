#pragma once
// The manager of the root view's stack that turns the main window's events into app actions:
// closing hides to the tray or exits (the window is kept from closing on its own), the system's
// terminate request exits, Control+W hides, Escape pops the root navigator (a part with pages of
// its own, the home shell beside the rail, goes back on them first), an activation shows a
// window hidden in the tray, minimising saves the preferences, the focus flag follows minimising,
// restoring and the app's lifecycle, the tray follows minimising and hiding, the backdrop follows
// the blur request, and the stored window geometry follows moves and resizes (captured 120 ms after
// the last one, never while maximised, minimised or full screen).
#include "hostlink/records.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/element.h"
#include "verdane/widgets/pop_guard.h"
#include <functional>
#include <memory>

namespace ks::desktop {
class Window;
class WindowHost;
class WindowSignalHub;
}

namespace ks {

// Where the window's events come from; the defaults are the native library's.
struct WindowEvents {
  // The window's signals, one subscription shared with the header and the failure screen.
  std::shared_ptr<desktop::WindowSignalHub> hub;
  // Keeps the window from closing on its own: a close arrives as an event instead.
  std::function<QCoro::Task<>()> preventClose;
  // The corners follow maximising; none: nothing to round.
  std::function<QCoro::Task<>(bool rounded)> setRoundedCorners;
  // The root navigator, whose top route Escape pops; none: Escape does nothing here.
  std::shared_ptr<tk::GlobalKeyBase> rootNavigator;
};
WindowEvents nativeWindowEvents();

// The main window as the app drives it: the hub's first subscription (the start-up placement's)
// also hands the window's lifecycle states to the toolkit, as a platform report, from then on for
// the process, whether or not a window container listens yet.
std::shared_ptr<desktop::WindowHost> appWindowHost(std::shared_ptr<desktop::WindowSignalHub> hub);

// Listens from its set-up to its disposal; owns its subscription.
class WindowManager : public tk::StatefulView {
 public:
  WindowManager(tk::ViewPtr child, WindowEvents events = nativeWindowEvents())
      : child(std::move(child)), events(std::move(events)) {}
  tk::ViewPtr child;
  WindowEvents events;
  std::unique_ptr<tk::StateBase> createState() const override;
};

inline constexpr rt::Millis kGeometryCaptureDelay = 120;

// Keeps the keyboard focus out of a hidden window: while the window is hidden its subtree takes no
// focus, and the node that held it when the window was hidden gets it back after the frame that
// shows the window again (when it is still in the tree). Borrows the window service.
class HiddenWindowFocusGuard : public tk::StatefulView {
 public:
  HiddenWindowFocusGuard(desktop::Window* window, tk::ViewPtr child) : window(window), child(std::move(child)) {}
  desktop::Window* window;
  tk::ViewPtr child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Control+W: always hides, never exits.
struct CloseWindowIntent : tk::Intent {};
// Escape: the root navigator's top route goes when it can (a tab's own pages, below it, go first).
using EscapeBackIntent = widgets::EscapeBackIntent;

}  // namespace ks
