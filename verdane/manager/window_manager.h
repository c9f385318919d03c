#pragma once
// The manager of the root view's stack that turns the main window's events into app actions:
// closing hides to the tray or exits (the window is kept from closing on its own), the system's
// terminate request exits, Control+W hides, and the tray follows minimising and hiding.
#include "hostlink/records.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/widgets/actions.h"
#include "platform/toolkit/widgets/element.h"
#include <functional>

namespace ks {

// Where the window's events come from; the defaults are the native library's.
struct WindowEvents {
  std::function<rt::Stream<hostlink::WindowSignal>()> signalStream;
  // Keeps the window from closing on its own: a close arrives as an event instead.
  std::function<QCoro::Task<>()> preventClose;
};
WindowEvents nativeWindowEvents();

// Listens from its set-up to its disposal; owns its subscription.
class WindowManager : public tk::StatefulView {
 public:
  WindowManager(tk::ViewPtr child, WindowEvents events = nativeWindowEvents())
      : child(std::move(child)), events(std::move(events)) {}
  tk::ViewPtr child;
  WindowEvents events;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// Control+W: always hides, never exits.
struct CloseWindowIntent : tk::Intent {};

}  // namespace ks
