/*
 * Declares a view that only carries a child, gesture callbacks and hit-test settings; its state
 * does the recognising. Which callbacks are set decides which recognizers exist, so an unused
 * gesture costs none.
 */
#pragma once
// Recognises taps, long presses and drags on its child.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/gestures/long_press.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/gestures/tap.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/widgets/element.h"
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace tk {

// Forward declarations are enough here, since the callbacks take these types by reference.
struct DragEndDetails;
struct DragStartDetails;
struct DragUpdateDetails;

// Recognisers keyed by type, kept across rebuilds.
class GestureDetector : public StatefulView {
 public:
  explicit GestureDetector(ViewPtr child) : child(std::move(child)) {}
  ViewPtr child;
  HitTestBehavior behavior = HitTestBehavior::deferToChild;
  // Handed to each recognizer in use on every build, so a changed set also reaches those kept from
  // before.
  std::optional<std::set<PointerDeviceKind>> supportedDevices;
  Fn<void(const TapDownDetails&)> onTapDown;
  Fn<void(const TapUpDetails&)> onTapUp;
  // onDoubleTap and onLongPress are served by recognizers of their own, apart from the one for
  // single and secondary taps.
  Fn<void()> onTap, onTapCancel, onSecondaryTap, onDoubleTap, onLongPress;
  Fn<void(const TapDownDetails&)> onSecondaryTapDown;
  Fn<void(const TapUpDetails&)> onSecondaryTapUp;
  Fn<void(const LongPressStartDetails&)> onLongPressStart;
  Fn<void(const LongPressEndDetails&)> onLongPressEnd;
  Fn<void(const DragStartDetails&)> onHorizontalDragStart, onVerticalDragStart, onPanStart;
  Fn<void(const DragUpdateDetails&)> onHorizontalDragUpdate, onVerticalDragUpdate, onPanUpdate;
  Fn<void(const DragEndDetails&)> onHorizontalDragEnd, onVerticalDragEnd, onPanEnd;
  Fn<void()> onHorizontalDragCancel, onVerticalDragCancel, onPanCancel;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
