#pragma once
// The raw scrollbar.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/velocity_tracker.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/runtime/runtime.h"
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tk {

class AnimationController;
class RenderBox;
class ScrollController;
class ThumbPainter;

// The raw scrollbar: appears while scrolling or while `thumbVisibility` holds, and fades
// `fadeDelayMs` after the last of them (1200 by default) over `fadeDurationMs` (250); the thumb can
// be dragged and the track pages. Thickness and colour may change on every rebuild (per frame).
// A look of its own subclasses it and its state (RawScrollbarState) to replace the drag hooks.
class RawScrollbar : public StatefulView {
 public:
  RawScrollbar(ScrollController* c, ViewPtr child) : controller(c), child(std::move(child)) {}
  ScrollController* controller;
  ViewPtr child;
  Color thumbColor{0.4, 0, 0, 0};
  double thickness = 6, minThumbLength = 18, radius = 3, mainAxisMargin = 2, crossAxisMargin = 2;
  // Extra room kept free before the track's start and after its end (safe areas, a floating bar).
  double leadingInset = 0, trailingInset = 0;
  bool thumbVisibility = false;  // shown for as long as it holds
  bool continuousCorners = false;  // the thumb a rounded superellipse rather than a rounded rectangle
  int fadeDelayMs = 1200, fadeDurationMs = 250;
  std::function<void(double)> onThumbDrag;  // replaceable drag hook: the new pixel offset
  std::unique_ptr<StateBase> createState() const override;
};

// The raw scrollbar's state: the fade, and the thumb drag through hooks a subclass may replace
// (each receives positions local to the scrollbar's box). Owns the fade controller and the timer.
class RawScrollbarState : public TickerProviderState<RawScrollbar> {
 public:
  RawScrollbarState();
  ~RawScrollbarState() override;
  void initState() override;
  void didUpdateView(const View& old) override;
  void dispose() override;
  ViewPtr build(BuildContext& ctx) override;
  // The axis of the attached position; none without one.
  std::optional<Axis> axis() const;
  // Whether a pointer of `kind` at `global` is over the track (hover: the visible strip only;
  // touch and pens get a strip at least 48 px wide) or over the thumb.
  bool isPointerOverScrollbar(Offset global, PointerDeviceKind kind, bool forHover = false) const;
  bool isPointerOverThumb(Offset global, PointerDeviceKind kind) const;
  bool dragging() const { return dragging_; }

 protected:
  virtual void handleThumbPressStart(Offset local);
  virtual void handleThumbPressUpdate(Offset local);
  // By default flings the content with the thumb's velocity.
  virtual void handleThumbPressEnd(Offset local, Offset velocity);
  // After each hover over the scrollbar's box; nothing by default.
  virtual void handleHover(const PointerEvent& e) {}
  RenderBox* box() const;

 private:
  void onScroll();
  // Fades after the delay unless the thumb is to stay or is being dragged.
  void fadeLater();
  void onDown(const PointerEvent& e);
  std::optional<Rect> trackStrip(PointerDeviceKind kind, bool forHover) const;
  std::unique_ptr<AnimationController> fade_;
  rt::Timer fadeTimer_;
  int token_ = 0;
  std::shared_ptr<ThumbPainter> painter_;
  bool dragging_ = false;
  double dragStart_ = 0, dragPixels_ = 0;
  VelocityTracker velocity_;
};

}  // namespace tk
