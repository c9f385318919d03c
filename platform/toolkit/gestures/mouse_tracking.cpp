/*
 * Keeps the register of living mouse annotations and translates toolkit cursors to Qt shapes.
 * Annotations enter and leave the set in their constructor and destructor, so a stored pointer can
 * be looked up there before it is used.
 */
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include <Qt>
#include <set>

namespace tk {

std::set<const MouseTrackerAnnotation*>& liveMouseAnnotations() {
  // Created on first use, so it exists even for an annotation built during static initialisation.
  static std::set<const MouseTrackerAnnotation*> s;
  return s;
}

MouseTrackerAnnotation::MouseTrackerAnnotation() { liveMouseAnnotations().insert(this); }
MouseTrackerAnnotation::~MouseTrackerAnnotation() { liveMouseAnnotations().erase(this); }
Qt::CursorShape toQtCursor(MouseCursor c) {
  switch (c) {
    case MouseCursor::click: return Qt::PointingHandCursor;
    case MouseCursor::text: return Qt::IBeamCursor;
    case MouseCursor::grab: return Qt::OpenHandCursor;
    case MouseCursor::grabbing: return Qt::ClosedHandCursor;
    case MouseCursor::forbidden: return Qt::ForbiddenCursor;
    case MouseCursor::resizeLeftRight: return Qt::SizeHorCursor;
    case MouseCursor::resizeUpDown: return Qt::SizeVerCursor;
    case MouseCursor::none: return Qt::BlankCursor;
    case MouseCursor::wait: return Qt::WaitCursor;
    // Covers basic, and defer when no region has chosen a cursor.
    default: return Qt::ArrowCursor;
  }
}

}  // namespace tk
