#pragma once
// The kit's tooltip: a small bubble with a message near its child, shown while the mouse is over
// the child or after a long press, and the accessibility tooltip of the child.
#include "platform/toolkit/widgets/element.h"

#include <QString>

namespace tessel {

// What shows a tooltip besides the mouse: a long press, a tap, or only the owner.
enum class TooltipTrigger { longPress, tap, manual };

// A tooltip around `child`; an empty message gives the child alone. The bubble shows at once on
// hover and leaves 100 ms after the pointer does; a touch shows it for 1500 ms; a tap dismisses
// it. It fades in over 150 ms and out over 75 ms, takes no pointer input and sits below the child
// (or above by `preferBelow` = false) where there is room. Its state owns the fade and timers.
class Tooltip : public tk::StatefulView {
 public:
  Tooltip(QString message, tk::ViewPtr child) : message(std::move(message)), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString message;
  bool preferBelow = true;
  TooltipTrigger triggerMode = TooltipTrigger::longPress;
  bool excludeFromSemantics = false;
  tk::ViewPtr child;
};

// Where a bubble of `bubble` size goes for a target rectangle inside an overlay of `overlay` size:
// centred across the target, `gap` below it (or above it when preferred or when below lacks the
// room), kept `margin` inside the overlay.
tk::Offset tooltipPositionFor(tk::Size overlay, tk::Rect target, tk::Size bubble, bool preferBelow, double gap = 8,
                              double margin = 8);

}  // namespace tessel

namespace tessel {

// A text that gains a long-press tooltip of its own content one frame after it is first painted
// cut off, and loses it one frame after it fits again.
class TooltipText : public tk::StatefulView {
 public:
  explicit TooltipText(tk::ViewPtr text) : text(std::move(text)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr text;  // a tk::Text
};

// `child` with `message` as its accessibility tooltip; the Tooltip itself is made on first hover.
class HoverTooltip : public tk::StatefulView {
 public:
  HoverTooltip(QString message, tk::ViewPtr child) : message(std::move(message)), child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  QString message;
  tk::ViewPtr child;
};

}  // namespace tessel
