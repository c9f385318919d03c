#pragma once
// Pointer events from Qt tablet events: the pen is a stylus, the eraser an inverted stylus.
#include "platform/toolkit/gestures/pointer_event.h"
#include <optional>

class QTabletEvent;

namespace tk {

// Pointer ids of tablet tools, apart from mouse and touch ids.
constexpr int kStylusPointer = 0x7100, kInvertedStylusPointer = 0x7101;

// The pointer event for a tablet press, move (a hover without buttons) or release; nothing for
// proximity and other tablet events. Positions are the window's logical ones.
std::optional<PointerEvent> pointerEventFromTablet(const QTabletEvent& e);

}  // namespace tk
