/*
 * Gives the distance in logical pixels that a pointer may stray; panning allows twice that, 36 for
 * touch and 2 for a mouse.
 */
#include "platform/toolkit/gestures/pointer_event.h"

namespace tk {

double touchSlopFor(PointerDeviceKind k) {
  switch (k) {
    case PointerDeviceKind::mouse: return 1.0;
    case PointerDeviceKind::stylus:
    case PointerDeviceKind::invertedStylus: return 4.0;
    case PointerDeviceKind::trackpad: return 1.0;
    default: return 18.0;
  }
}

double panSlopFor(PointerDeviceKind k) { return touchSlopFor(k) * 2; }

}  // namespace tk
