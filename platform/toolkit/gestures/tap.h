#pragma once
// Tap and double-tap recognisers.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/recognizer.h"
#include <optional>

namespace tk {

// Where a tap went down or up, and with which device.
struct TapDownDetails {
  Offset globalPosition, localPosition;
  PointerDeviceKind kind = PointerDeviceKind::mouse;
};

using TapUpDetails = TapDownDetails;

// Recognises a tap of the primary or secondary button: down after a short deadline or on winning,
// then up or cancel; moving beyond the slop rejects it.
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

// Recognises two taps close in time and place.
class DoubleTapGestureRecognizer : public GestureRecognizer {
 public:
  Fn<void(const TapDownDetails&)> onDoubleTapDown;
  Fn<void()> onDoubleTap;
  void acceptGesture(int pointer) override {}
  void rejectGesture(int pointer) override;

 protected:
  void addAllowedPointer(const PointerEvent& down) override;
  void handleEvent(const PointerEvent& e) override;

 private:
  std::optional<PointerEvent> firstUp_;
  std::optional<PointerEvent> down_;
};

}  // namespace tk
