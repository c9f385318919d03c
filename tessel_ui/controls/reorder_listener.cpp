/*
 * Picks the recognizer for a row's reorder drag from the device kind of the pointer that went
 * down.
 */
#include "tessel_ui/controls/reorder_listener.h"
#include "platform/toolkit/gestures/multi_drag.h"
#include "platform/toolkit/gestures/pointer_event.h"

namespace tessel {

std::unique_ptr<tk::MultiDragGestureRecognizer> ReorderDragStartListener::createRecognizer(const tk::PointerEvent& down) const {
  bool precise = down.kind == tk::PointerDeviceKind::mouse || down.kind == tk::PointerDeviceKind::trackpad;
  if (precise) return std::make_unique<tk::VerticalMultiDragGestureRecognizer>();
  // Pens and unknown device kinds also take this path.
  return std::make_unique<tk::DelayedMultiDragGestureRecognizer>(tk::ms(500));
}

}  // namespace tessel
