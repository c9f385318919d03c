#pragma once
// Drag back: a page dragged toward the end edge follows the finger on a spring, springs back when
// released short and pops, continuing the fling, when released far or fast enough. The detector
// and its recognizers decide when a drag starts and in which axis; DragBackRoute is the route side.
// Drag geometry is logical: x grows toward the end edge in both text directions.
#include "platform/runtime/runtime.h"
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/scheduler/simulation.h"
#include "platform/toolkit/scheduler/ticker.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/routes.h"
#include <functional>
#include <memory>
#include <optional>

namespace tk {
class AnimationController;
class FocusNode;
class FocusScopeNode;
class NavigatorState;
}  // namespace tk

namespace tessel {

enum class DragAxis { horizontal, vertical };

// The axis a two-axis drag of logical travel `d` locks to, toward the end edge `towardEnd` (+1 or
// -1): horizontal when it goes toward the end edge and its downward part is at most 40 % of it,
// vertical when it goes mainly down, none otherwise (upward motion never locks).
std::optional<DragAxis> dragAxisLockOf(tk::Offset d, double towardEnd);

// The page trailing the finger (80 ms, bounce 0.15) and gliding to rest or out after release
// (300 ms, bounce 0.15).
const tk::SpringDescription& dragFollowSpring();
const tk::SpringDescription& dragReleaseSpring();

// Release speed in page widths per second, sped up from 1 to 1.5 widths per second on up to x 4.25.
double dragReleaseSpeedOf(double widthsPerSecond);

// Moves an offset toward a target on two springs, one per axis, driven by a ticker of the
// navigator. Owned by its route; the change callback is called every frame of motion and once at
// the end.
class DragFollower {
 public:
  DragFollower(tk::TickerProvider* vsync, std::function<void()> onChange, tk::BuildContext* frameContext = nullptr);
  ~DragFollower();
  bool isMoving() const;
  tk::Offset offset;
  tk::Offset velocity;
  // Completes when this move, or a move that replaces it, ends. With `endsOnArrival`, the motion
  // stops exactly at target.dx the frame it reaches or crosses it.
  rt::Future<void> moveTo(tk::Offset target, const tk::SpringDescription& spring, std::optional<tk::Offset> velocity = {},
                          bool endsOnArrival = false);
  void stop();
  void reset();
  void dispose();

 private:
  void tick(tk::Duration elapsed);
  void finish();
  std::unique_ptr<tk::Ticker> ticker_;
  std::function<void()> onChange_;
  tk::BuildContext* frameContext_;
  std::shared_ptr<tk::Simulation> x_, y_;
  tk::Duration last_{0}, origin_{0};
  std::optional<double> arrivalX_;
  std::optional<rt::Completer<void>> pending_;
};

// The drag-back behaviour of a route; DragBackRouteMixin applies it. Subclasses shape it through
// the virtual operations; the container transform overrides most of them.
class DragBackRoute {
 public:
  virtual ~DragBackRoute();
  // The route this behaviour belongs to.
  virtual tk::ModalRoute& dragBackSelf() = 0;

  // Wraps a transition's child in the drag-back detector.
  tk::ViewPtr dragBackDetector(tk::ViewPtr child);
  // While dragging, `child` slid by `animation` from the end edge (1, 0) to rest (0, 0).
  tk::ViewPtr dragBackSlide(tk::BuildContext& ctx, tk::Animation* animation, tk::ViewPtr child);
  tk::AnimationController* dragBackController();
  // How far the page is pulled past rest toward the start edge, in page widths.
  const tk::ValueNotifier<double>* dragBackOverdrag() const { return &overdrag_; }
  tk::Offset dragBackFollowVelocity() const;
  // A drag is under way, from its start until it has settled or been aborted.
  bool dragBackActive() const { return dragging_; }
  bool dragBackHeld() const { return dragHeld_; }

  virtual bool dragBackDismisses() const { return false; }
  virtual double dragBackSlopOf(tk::PointerDeviceKind kind) const;
  virtual tk::Offset dragBackTargetOf(tk::Offset offset) const;
  virtual const tk::SpringDescription& dragBackFollowSpring(bool fromRest) const;
  virtual bool dragBackPops(tk::Offset offset, tk::Offset velocity) const;
  // Starts the motion after release; none when nothing is left to wait for.
  virtual std::optional<rt::Future<void>> settleDragBack(bool pops, tk::Offset velocity);
  virtual void didStartDragBack() {}
  virtual void didEndDragBack() {}
  virtual void didFollowDragBack(tk::Offset offset);

  // None while `controller` stands; else completes at its first completed or dismissed status.
  static std::optional<rt::Future<void>> whenStopped(tk::AnimationController* controller);
  // Moves the follower back to rest on `spring`; none without a follower.
  std::optional<rt::Future<void>> followDragBackTo(const tk::SpringDescription& spring);

  // Called by the detector.
  bool canDragBack();
  void startDragBack(tk::Offset position, tk::Size size, DragAxis axis);
  void updateDragBack(tk::Offset delta);
  void endDragBack(tk::Offset velocity);
  void abortDragBack();

 protected:
  void disposeDragBack();
  tk::Offset dragStart_;
  tk::Size dragSize_;
  DragAxis dragAxis_ = DragAxis::horizontal;
  tk::Offset dragOffset_;
  std::unique_ptr<DragFollower> follower_;
  tk::ValueNotifier<double> overdrag_{0.0};

 private:
  void finishDragBack(tk::NavigatorState* navigator);
  void refocusAfterDragBack();
  bool dragging_ = false;
  bool dragHeld_ = false;
  tk::FocusNode* focusBeforeDrag_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Applies the drag-back behaviour to a modal route `Base`.
template <class Base>
class DragBackRouteMixin : public Base, public DragBackRoute {
 public:
  using Base::Base;
  tk::ModalRoute& dragBackSelf() override { return *this; }
  void dispose() override {
    disposeDragBack();
    Base::dispose();
  }
};

}  // namespace tessel
