#pragma once
// Mouse cursors and the annotations that take part in mouse tracking.
#include <Qt>
#include <set>

namespace tk {

struct PointerEvent;

// The cursors a region can ask for; defer leaves the choice to the region below.
enum class MouseCursor { defer, basic, click, text, grab, grabbing, forbidden, resizeLeftRight, resizeUpDown, none, wait };
Qt::CursorShape toQtCursor(MouseCursor c);

// Render objects that take part in mouse tracking.
class MouseTrackerAnnotation {
 public:
  MouseTrackerAnnotation();
  virtual ~MouseTrackerAnnotation();
  virtual void onMouseEnter(const PointerEvent& e) {}
  virtual void onMouseExit(const PointerEvent& e) {}
  virtual void onMouseHover(const PointerEvent& e) {}
  virtual MouseCursor cursor() const { return MouseCursor::defer; }
  virtual bool validForMouseTracker() const { return true; }
};

// The live annotations, so that one that went away is never called.
std::set<const MouseTrackerAnnotation*>& liveMouseAnnotations();

}  // namespace tk
