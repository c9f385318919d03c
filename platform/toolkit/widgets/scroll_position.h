#pragma once
// Scroll positions: pixels, extents, drags, flings and driven animations.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/sliver.h"
#include <functional>
#include <map>
#include <memory>

namespace tk {

class BuildContext;
struct DragEndDetails;
struct DragStartDetails;
struct DragUpdateDetails;
class RenderObject;

// What a scroll position is doing; `custom` is an activity of the caller's (CustomScrollActivity).
enum class ScrollActivity { idle, hold, drag, ballistic, driven, custom };

class ScrollPosition;

// An activity a caller puts on a position (a sheet that takes a drag over from its list): it is
// offered the user's drag and wheel deltas first and says whether the position counts as
// scrolling. The position shares it and disposes it when another activity begins.
class CustomScrollActivity {
 public:
  virtual ~CustomScrollActivity() = default;
  virtual bool isScrolling() const { return true; }
  // The delta (in pixels, positive towards the end) the user moved; true when it took it, so the
  // position does not move.
  virtual bool applyUserOffset(ScrollPosition& position, double delta) { return false; }
  // The drag ended with `velocity` (pixels per second towards the end); true when it handles the
  // end itself (the position then stays put unless the activity began another one, such as a fling
  // of its own), false to let the position fling.
  virtual bool applyDragEnd(ScrollPosition& position, double velocity) { return false; }
  virtual void dispose() {}
};

// The scroll offset of one scrollable with its extents and viewport size, and what moves it:
// drags, wheel, flings and animations. The scrollable owns it; the viewport reads it.
class ScrollPosition : public ChangeNotifier {
 public:
  ScrollPosition(PhysicsPtr physics, double initialPixels = 0);
  ~ScrollPosition() override;
  PhysicsPtr physics;
  double pixels() const { return pixels_; }
  double minScrollExtent() const { return min_; }
  double maxScrollExtent() const { return max_; }
  double viewportDimension() const { return viewport_; }
  bool hasContentDimensions() const { return hasContent_; }
  AxisDirection axisDirection = AxisDirection::down;
  ScrollMetrics metrics() const { return {pixels_, min_, max_, viewport_, axisDirection}; }
  ScrollActivity activity() const { return activity_; }
  ValueNotifier<bool> isScrollingNotifier{false};
  ScrollDirection userScrollDirection() const { return userDirection_; }

  // From the viewport during layout. Returning false asks for another layout pass.
  virtual bool applyViewportDimension(double v);
  // Overridable: a position may correct its first offset before the viewport accepts the layout.
  virtual bool applyContentDimensions(double min, double max);
  void correctBy(double delta) { pixels_ += delta; corrected_ = true; }
  void correctPixels(double v) { pixels_ = v; corrected_ = true; }
  // Keeps the position in range after the content changed size.
  void correctForNewDimensions();

  // Returns the overscroll (the part not applied).
  double setPixels(double v);
  void jumpTo(double v);
  rt::Future<bool> animateTo(double to, Duration d, CurvePtr curve = curves::easeInOut);
  // A wheel step of `delta` pixels towards the end; a position may hand it elsewhere.
  virtual void pointerScroll(double delta);
  // Dragging.
  void dragStart(const DragStartDetails& d);
  void dragUpdate(const DragUpdateDetails& d, double primaryDelta);
  void dragEnd(const DragEndDetails& d, double primaryVelocity);
  void dragCancel();
  void hold();
  void goIdle();
  void goBallistic(double velocity);
  // Makes `a` the position's activity; the one before ends. Drags and wheel deltas go to it first.
  void beginCustomActivity(std::shared_ptr<CustomScrollActivity> a);
  CustomScrollActivity* customActivity() const { return custom_.get(); }
  // Told of each overscroll as it happens: the part of a move the boundary refused (negative
  // before the start). Overscroll indicators inside the scrollable follow it; the notification
  // only reaches what is around the scrollable.
  int addOverscrollListener(std::function<void(double)> l);
  void removeOverscrollListener(int token);
  // Scrolls so that `target` (in the viewport's coordinates) shows at `alignment` (0 start, 1 end).
  rt::Future<bool> ensureVisible(RenderObject* target, double alignment = 0, Duration d = Duration(0),
                             CurvePtr curve = curves::ease, bool onlyIfNeeded = false);
  // Notifications go out through this context (the Scrollable's).
  BuildContext* notificationContext = nullptr;
  RenderObject* viewport = nullptr;
  Ticker& ticker() { return ticker_; }

 protected:
  // What the position rests in when it goes idle; none (plain idle) unless a subclass marks a
  // resting state of its own with an activity that does not scroll.
  virtual std::shared_ptr<CustomScrollActivity> restingActivity() { return nullptr; }

 private:
  void beginActivity(ScrollActivity a);
  void didUpdate(double delta);
  void tick(Duration elapsed);
  template <class N>
  void send(N n);
  double pixels_ = 0, min_ = 0, max_ = 0, viewport_ = 0;
  bool hasContent_ = false, hasViewport_ = false, corrected_ = false;
  ScrollActivity activity_ = ScrollActivity::idle;
  ScrollDirection userDirection_ = ScrollDirection::idle;
  SimulationPtr sim_;
  std::shared_ptr<CustomScrollActivity> custom_;
  Ticker ticker_;
  rt::Completer<bool> driven_;
  std::map<int, std::function<void(double)>> overscrollListeners_;
  int nextOverscrollToken_ = 0;
  double lastDragVelocity_ = 0;
};

}  // namespace tk
