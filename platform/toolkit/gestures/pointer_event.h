#pragma once
// Pointer events and the touch slops per device kind.
#include "platform/toolkit/foundation/geometry.h"
#include <QTransform>
#include <Qt>

namespace tk {

// The kinds of pointing device and of pointer event.
enum class PointerDeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };
enum class PointerEventType { down, move, up, cancel, hover, enter, exit, scroll, panZoomStart, panZoomUpdate, panZoomEnd };
constexpr int kPrimaryButton = 1, kSecondaryButton = 2, kMiddleButton = 4;

// One pointer event: global position, the local one in the receiving render object, deltas,
// buttons and time; `transform` maps global to local coordinates.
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

double panSlopFor(PointerDeviceKind k);

}  // namespace tk
