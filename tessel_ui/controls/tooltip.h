#pragma once
// The kit's tooltip: a small bubble with a message near its child, shown while the mouse is over
// the child or after a long press, and the accessibility tooltip of the child.
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/tooltip.h"

#include <QString>
#include <optional>

namespace tessel {

// What shows a tooltip besides the mouse: a long press, a tap, or only the owner.
using TooltipTrigger = tk::TooltipTriggerMode;

// The kit's tooltip around `child`, on the toolkit's raw tooltip: a small dark (light in dark
// mode) box with the message; an empty message gives the child alone. The box shows at once on
// hover and leaves 100 ms after the pointer does; a touch trigger shows it for 1500 ms; a tap
// dismisses it. It fades in over 150 ms and out over 75 ms, takes no pointer input and sits below
// the child (or above by `preferBelow` = false) where there is room.
class Tooltip : public tk::StatelessView {
 public:
  Tooltip(QString message, tk::ViewPtr child) : message(std::move(message)), child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  QString message;
  bool preferBelow = true;
  TooltipTrigger triggerMode = TooltipTrigger::longPress;
  bool excludeFromSemantics = false;
  tk::ViewPtr child;
};

using tk::tooltipPositionFor;

}  // namespace tessel

namespace tessel {

// A text that gains a long-press tooltip of its own content one frame after it is first painted
// cut off, and loses it one frame after it fits again.
class TooltipText : public tk::StatefulView {
 public:
  explicit TooltipText(tk::ViewPtr text) : text(std::move(text)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::ViewPtr text;                // a tk::Text, or any view over one paragraph with `message`
  std::optional<QString> message;  // none: the tk::Text's own text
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
