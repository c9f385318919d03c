/*
 * Translates a Qt tablet event into the toolkit's PointerEvent. Local position and deltas keep
 * their defaults; PointerEvent::transformed fills in the local position later.
 */
#include "platform/toolkit/gestures/tablet_event.h"
#include <QPointingDevice>
#include <QTabletEvent>

namespace tk {

namespace {
// Buttons other than these three are dropped.
int buttonsOf(Qt::MouseButtons b) {
  int out = 0;
  if (b & Qt::LeftButton) out |= kPrimaryButton;
  if (b & Qt::RightButton) out |= kSecondaryButton;
  if (b & Qt::MiddleButton) out |= kMiddleButton;
  return out;
}
}  // namespace

std::optional<PointerEvent> pointerEventFromTablet(const QTabletEvent& e) {
  PointerEvent pe;
  switch (e.type()) {
    case QEvent::TabletPress: pe.type = PointerEventType::down; break;
    // A pen hovering above the tablet also sends TabletMove, so the buttons tell a hover from a
    // drag.
    case QEvent::TabletMove: pe.type = e.buttons() == Qt::NoButton ? PointerEventType::hover : PointerEventType::move; break;
    case QEvent::TabletRelease: pe.type = PointerEventType::up; break;
    default: return std::nullopt;
  }
  bool eraser = e.pointerType() == QPointingDevice::PointerType::Eraser;
  pe.kind = eraser ? PointerDeviceKind::invertedStylus : PointerDeviceKind::stylus;
  // Separate ids keep the routes and arena entries of tip and eraser apart.
  pe.pointer = eraser ? kInvertedStylusPointer : kStylusPointer;
  // A release reports the button it let go of as still held, as mouse releases do.
  pe.buttons = buttonsOf(pe.type == PointerEventType::up ? e.buttons() | e.button() : e.buttons());
  pe.position = Offset::fromQt(e.position());
  pe.modifiers = e.modifiers();
  pe.timeStamp = ms(int64_t(e.timestamp()));
  return pe;
}

}  // namespace tk
