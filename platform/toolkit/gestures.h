/*
 * Defines the events, contracts and shared objects by which several recognisers can watch one
 * pointer and a single one wins it. A recogniser is offered a down event, follows the pointer
 * under a route token and gets later events in handleEvent. For each pointer it also competes in
 * an arena, which answers through acceptGesture or rejectGesture. Router, arena and signal
 * resolver hang off one GestureBinding instance, so all who use it meet in the same arenas. Mouse
 * annotations stand apart from this and rely on their own set of live objects.
 */
#pragma once
// Pointer events, routing, the gesture arena and recognisers, velocity tracking, mouse tracking.
#include "platform/toolkit/foundation.h"
#include "platform/toolkit/render_object.h"
#include "platform/state/runtime.h"
#include <map>
#include <set>

namespace tk {

enum class PointerDeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };
enum class PointerEventType { down, move, up, cancel, hover, enter, exit, scroll, panZoomStart, panZoomUpdate, panZoomEnd };
// These are bit flags: a buttons value of 3 means primary and secondary are held together, so test
// with & and not with ==.
constexpr int kPrimaryButton = 1, kSecondaryButton = 2, kMiddleButton = 4;

// position stays global for the event's whole life; localPosition is meaningful only for the
// receiver whose transform was applied last.
struct PointerEvent {
  PointerEventType type = PointerEventType::hover;
  int pointer = 0;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  int buttons = 0;
  Offset position;       // global, logical pixels
  Offset localPosition;  // in the receiving render object
  Offset delta;
  Offset scrollDelta;    // scroll signal
  Offset panOffset;      // trackpad pan-zoom
  double scale = 1.0;
  Duration timeStamp{0};
  Qt::KeyboardModifiers modifiers;
  bool synthesized = false;
  QTransform transform;  // global to local
  // Maps from the global position and not from the previous localPosition, so one event can be
  // retargeted again and again without transforms piling up. With a translation by (-100, -50),
  // position (120, 80) gives localPosition (20, 30). delta, scrollDelta and panOffset are copied
  // as they are, so they don't follow a scale or rotation in t.
  PointerEvent transformed(const QTransform& t) const {
    PointerEvent e = *this;
    e.transform = t;
    e.localPosition = Offset::fromQt(t.map(position.qt()));
    return e;
  }
  bool isDown() const { return type == PointerEventType::down; }
  bool isUp() const { return type == PointerEventType::up; }
};

// Slops per device kind: touch is coarse, precise pointers start at once.
double touchSlopFor(PointerDeviceKind k);
// Used for free drags, which compare the length of the travel in any direction; single-axis drags
// compare travel along their axis with touchSlopFor.
double panSlopFor(PointerDeviceKind k);

class PointerRouter {
 public:
  using Route = std::function<void(const PointerEvent&)>;
  // Keep the returned token: std::function objects can't be compared with each other, so a route
  // can only be named by its number when it is removed.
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

// A verdict can arrive while the member is still inside its own call to resolve(), so state that
// acceptGesture or rejectGesture reads must be set before that call.
class GestureArenaMember {
 public:
  virtual ~GestureArenaMember() = default;
  virtual void acceptGesture(int pointer) = 0;
  virtual void rejectGesture(int pointer) = 0;
};

// Holds plain pointers to its members, so a member must be taken out with removeMember before it
// is destroyed, or a later verdict would call a dead object.
class GestureArenaManager {
 public:
  void add(int pointer, GestureArenaMember* m);
  void close(int pointer);
  void sweep(int pointer);
  // Puts off only the sweep. A claim, or being the last member left, still settles a held arena.
  void hold(int pointer);
  void release(int pointer);
  void resolve(int pointer, GestureArenaMember* m, bool accepted);
  void removeMember(GestureArenaMember* m);  // a member going away
  bool hasArena(int pointer) const { return arenas_.count(pointer) > 0; }

 private:
  struct Arena {
    std::vector<GestureArenaMember*> members;
    bool open = true, held = false, pendingSweep = false;
    // The first member to claim the pointer while the arena was open; the claim takes effect at
    // close, when the list of contestants is complete.
    GestureArenaMember* eagerWinner = nullptr;
  };
  void tryToResolve(int pointer);
  void resolveInFavour(int pointer, GestureArenaMember* winner);
  std::map<int, Arena> arenas_;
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

// The process-wide router, arena and signal resolver (one UI thread).
struct GestureBinding {
  PointerRouter router;
  GestureArenaManager arena;
  PointerSignalResolver signalResolver;
  static GestureBinding& instance();
};

class VelocityTracker {
 public:
  explicit VelocityTracker(PointerDeviceKind k = PointerDeviceKind::touch) : kind_(k) {}
  // Drag recognisers pass global positions, beginning with the down event, so the speed is in
  // global pixels and isn't affected by a moving or scaled box.
  void addPosition(Duration t, Offset p);
  // Pixels per second, from a least-squares fit over the last 100 ms.
  Offset velocity() const;

 private:
  PointerDeviceKind kind_;
  std::vector<std::pair<Duration, Offset>> samples_;
};

struct TapDownDetails {
  Offset globalPosition, localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
};
using TapUpDetails = TapDownDetails;
struct DragStartDetails {
  Offset globalPosition, localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
  Duration sourceTimeStamp{0};
};
// For a horizontal drag, a move of (5, 3) arrives as delta (5, 0) with primaryDelta 5. A pan gets
// delta (5, 3) and an empty primaryDelta, because it has no main axis.
struct DragUpdateDetails {
  Offset delta;
  std::optional<double> primaryDelta;
  Offset globalPosition, localPosition;
};
// The velocity has already been through the fling limits: zero means too slow to fling, not
// necessarily that the pointer stood still.
struct DragEndDetails {
  Offset velocity;
  std::optional<double> primaryVelocity;
  Offset globalPosition, localPosition;
};
struct LongPressStartDetails {
  Offset globalPosition, localPosition;
};
using LongPressEndDetails = LongPressStartDetails;

// Base for contestants that follow pointers. The drag recogniser shows the cycle:
// addAllowedPointer starts tracking, handleEvent follows the pointer and stops tracking on up or
// cancel, and didStopTrackingLastPointer finishes the gesture and resets the state.
class GestureRecognizer : public GestureArenaMember {
 public:
  ~GestureRecognizer() override;
  // A down event that hit the recogniser's box.
  void addPointer(const PointerEvent& down);
  virtual bool isPointerAllowed(const PointerEvent& down) const;
  std::optional<std::set<PointerDeviceKind>> supportedDevices;
  virtual void dispose();
  QString debugOwner;

 protected:
  virtual void addAllowedPointer(const PointerEvent& down) = 0;
  virtual void handleEvent(const PointerEvent& e) = 0;
  void startTrackingPointer(int pointer, const QTransform& transform);
  void stopTrackingPointer(int pointer);
  void resolve(bool accepted);
  // Answers for one pointer alone. Needed when a second finger joins a running drag, and in
  // multi-drag, where each pointer is a gesture of its own.
  void resolvePointer(int pointer, bool accepted);
  virtual void didStopTrackingLastPointer(int pointer) {}
  std::map<int, int> tracked_;  // pointer -> route token
  std::map<int, QTransform> transforms_;
  // Pointers whose verdict is still pending. An override of acceptGesture or rejectGesture that
  // doesn't call the base has to erase its pointer here, as the drag recognisers do.
  std::set<int> inArena_;
};

// One primary pointer; rejected when it moves beyond the slop before winning.
class PrimaryPointerGestureRecognizer : public GestureRecognizer {
 public:
  std::optional<Duration> deadline;
  // Optional so that a subclass can lift a limit: long press clears postAcceptSlop, since a press
  // that has won may wander and report its moves.
  std::optional<double> preAcceptSlop = 18, postAcceptSlop = 18;
  enum class State { ready, possible, defunct };
  State state() const { return state_; }
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& e) override;
  virtual void handlePrimaryPointer(const PointerEvent& e) = 0;
  virtual void didExceedDeadline() {}
  void didStopTrackingLastPointer(int pointer) override;
  State state_ = State::ready;
  int primary_ = -1;
  // The down event of the primary pointer; long press reports its position as the start, even if
  // the pointer has drifted since.
  PointerEvent initial_;
  bool accepted_ = false;
  rt::Timer timer_;
};

class TapGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  TapGestureRecognizer() { deadline = ms(100); }
  Fn<void(const TapDownDetails&)> onTapDown;
  Fn<void(const TapUpDetails&)> onTapUp;
  Fn<void()> onTap;
  Fn<void()> onTapCancel;
  Fn<void(const TapDownDetails&)> onSecondaryTapDown;
  Fn<void(const TapUpDetails&)> onSecondaryTapUp;
  Fn<void()> onSecondaryTap;
  Fn<void()> onSecondaryTapCancel;
  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void handlePrimaryPointer(const PointerEvent& e) override;
  void didExceedDeadline() override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  void checkDown();
  void checkUp();
  void reset();
  bool sentDown_ = false, wonArena_ = false;
  std::optional<PointerEvent> up_;
  int button_ = 0;
};

class DoubleTapGestureRecognizer : public GestureRecognizer {
 public:
  Fn<void(const TapDownDetails&)> onDoubleTapDown;
  Fn<void()> onDoubleTap;
  // Winning triggers nothing by itself; progress is kept in firstUp_ and down_.
  void acceptGesture(int pointer) override {}
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& e) override;

 private:
  std::optional<PointerEvent> firstUp_;
  std::optional<PointerEvent> down_;
};

class LongPressGestureRecognizer : public PrimaryPointerGestureRecognizer {
 public:
  explicit LongPressGestureRecognizer(Duration d = ms(500)) { deadline = d; postAcceptSlop.reset(); }
  Fn<void(const LongPressStartDetails&)> onLongPressStart;
  Fn<void()> onLongPress;
  Fn<void(const LongPressStartDetails&)> onLongPressMoveUpdate;
  Fn<void(const LongPressEndDetails&)> onLongPressEnd;
  Fn<void()> onLongPressUp;
  // Fires only if a press that had already started is cancelled. A pointer lifted before the
  // deadline just gives up the arena, with no long-press callback.
  Fn<void()> onLongPressCancel;
  void acceptGesture(int pointer) override;

 protected:
  void handlePrimaryPointer(const PointerEvent& e) override;
  void didExceedDeadline() override;

 private:
  // True from the deadline until up or cancel. It decides whether an up ends a real press or gives
  // up the arena.
  bool long_ = false;
};

// The first down moves the state from ready to possible, the start of the drag to accepted, and
// the last pointer leaving back to ready. Callers therefore see onDown, then either onCancel alone
// or onStart, updates and onEnd.
class DragGestureRecognizer : public GestureRecognizer {
 public:
  enum class Direction { horizontal, vertical, pan };
  explicit DragGestureRecognizer(Direction d) : direction(d) {}
  Direction direction;
  Fn<void(const DragStartDetails&)> onDown;
  Fn<void(const DragStartDetails&)> onStart;
  Fn<void(const DragUpdateDetails&)> onUpdate;
  Fn<void(const DragEndDetails&)> onEnd;
  Fn<void()> onCancel;
  // Only wins the arena once the pointer moved past the slop, even when alone.
  bool onlyAcceptDragOnThreshold = false;
  // Overridable distance test.
  virtual bool hasSufficientGlobalDistanceToAccept(PointerDeviceKind kind, double distance) const;
  // In pixels per second, compared with the speed after the cross axis has been removed.
  double minFlingVelocity = 50, maxFlingVelocity = 8000;
  // A mask: the down event needs at least one of these bits. A value of 3 lets either the primary
  // or the secondary button drag.
  int buttons = kPrimaryButton;
  bool isPointerAllowed(const PointerEvent& down) const override;
  void acceptGesture(int pointer) override;
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& e) override;
  void didStopTrackingLastPointer(int pointer) override;

 private:
  // A pan falls through to dy here, so callers test for Direction::pan first and use the full
  // distance instead.
  double primaryOf(Offset o) const { return direction == Direction::horizontal ? o.dx : o.dy; }
  // Drops travel across the axis: (7, -4) becomes (7, 0) for horizontal and (0, -4) for vertical,
  // while pan keeps both.
  Offset restrict(Offset o) const {
    if (direction == Direction::horizontal) return {o.dx, 0};
    if (direction == Direction::vertical) return {0, o.dy};
    return o;
  }
  enum class State { ready, possible, accepted } state_ = State::ready;
  // pendingDelta_ sums the moves made before the drag starts, to be tested against the slop and
  // handed over at the start.
  Offset initialGlobal_, initialLocal_, lastGlobal_, pendingDelta_;
  PointerDeviceKind kind_ = PointerDeviceKind::mouse;
  // One tracker per pointer, because samples from two fingers mixed together would look like huge
  // jumps.
  std::map<int, VelocityTracker> trackers_;
  Duration lastTime_{0};
  // Transform from the down event that began the gesture, kept because startDrag has no event at
  // hand when it needs a local position.
  QTransform lastTransform_;
};
class HorizontalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  HorizontalDragGestureRecognizer() : DragGestureRecognizer(Direction::horizontal) {}
};
class VerticalDragGestureRecognizer : public DragGestureRecognizer {
 public:
  VerticalDragGestureRecognizer() : DragGestureRecognizer(Direction::vertical) {}
};
class PanGestureRecognizer : public DragGestureRecognizer {
 public:
  PanGestureRecognizer() : DragGestureRecognizer(Direction::pan) {}
};
// Wins at once on down.
class ImmediatePanGestureRecognizer : public PanGestureRecognizer {
 public:
  // The distance test runs on moves, so the first move event claims the pointer, however short it
  // is.
  bool hasSufficientGlobalDistanceToAccept(PointerDeviceKind, double) const override { return true; }
};

// ---------------------------------------------------------------- mouse tracking

enum class MouseCursor { defer, basic, click, text, grab, grabbing, forbidden, resizeLeftRight, resizeUpDown, none, wait };
Qt::CursorShape toQtCursor(MouseCursor c);

// Render objects that take part in mouse tracking.
class MouseTrackerAnnotation {
 public:
  // Registers the object in liveMouseAnnotations(); the destructor takes it out again.
  MouseTrackerAnnotation();
  virtual ~MouseTrackerAnnotation();
  virtual void onMouseEnter(const PointerEvent& e) {}
  virtual void onMouseExit(const PointerEvent& e) {}
  virtual void onMouseHover(const PointerEvent& e) {}
  virtual MouseCursor cursor() const { return MouseCursor::defer; }
  virtual bool validForMouseTracker() const { return true; }
};

// The live annotations, so that one that went away is never called.
std::set<const MouseTrackerAnnotation*>& liveMouseAnnotations();

}  // namespace tk
