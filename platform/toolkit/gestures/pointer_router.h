#pragma once
// Routes pointer events to the recognisers tracking them; resolves scroll signals.
#include "platform/toolkit/gestures/arena.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tk {

// Calls the routes registered for a pointer (the recognisers tracking it) and the global routes
// with every event; routes may be added or removed while routing.
class PointerRouter {
 public:
  using Route = std::function<void(const PointerEvent&)>;
  int addRoute(int pointer, Route r);
  void removeRoute(int pointer, int token);
  int addGlobalRoute(Route r);
  void removeGlobalRoute(int token);
  void route(const PointerEvent& e);

 private:
  std::map<int, std::vector<std::pair<int, Route>>> routes_;
  std::vector<std::pair<int, Route>> global_;
  int next_ = 1;
};

// Chooses one handler for a scroll signal: the first registered wins.
class PointerSignalResolver {
 public:
  void registerHandler(const PointerEvent& e, std::function<void(const PointerEvent&)> fn);
  void resolve(const PointerEvent& e);

 private:
  std::function<void(const PointerEvent&)> fn_;
  std::optional<PointerEvent> event_;
};

// The rest of a gesture whose press closed an overlay: a press close to it in time and place (the
// second press of a double click, one queued behind it) reaches nothing, with its moves and its
// release, and holds the presses after it in turn.
class GestureHold {
 public:
  // Holds the gesture of the event being dispatched now (the release that closed); nothing when
  // none is (a screen reader's tap, a key).
  void holdCurrent();
  // Whether `e` belongs to a held gesture; the dispatcher drops it then. Called with every event.
  bool takes(const PointerEvent& e);
  void clear();
  Duration interval = ms(400);  // the host sets the platform's double-click interval
  double slop = 100;
  const PointerEvent* dispatching = nullptr;  // set by the dispatcher around each event

 private:
  std::optional<PointerEvent> last_;
  std::vector<int> held_;
};

// The process-wide router, arena and signal resolver (one UI thread).
struct GestureBinding {
  PointerRouter router;
  GestureArenaManager arena;
  PointerSignalResolver signalResolver;
  GestureHold hold;
  static GestureBinding& instance();
};

}  // namespace tk
