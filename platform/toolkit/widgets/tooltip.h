#pragma once
// The tooltip machinery: shows a tip in the overlay while the mouse rests on a child or after a
// touch trigger, keeps it a while after, fades it in and out, and places it below or above the
// child.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/widgets/element.h"

#include <QString>
#include <functional>
#include <optional>

namespace tk {

class Animation;

// What shows a tooltip besides the mouse: a long press, a tap, or only the owner.
enum class TooltipTriggerMode { longPress, tap, manual };

// Where a tip of `tip` size goes for a target rectangle inside an overlay of `overlay` size:
// centred across the target, `gap` below it (above when below is not preferred, or when below
// lacks the room and above has it), kept `margin` inside the overlay.
Offset tooltipPositionFor(Size overlay, Rect target, Size tip, bool preferBelow, double gap = 8, double margin = 8);

// A tooltip around `child`. The mouse shows the tip after `hoverDelay` and takes it away
// `dismissDelay` after it leaves; the trigger shows it for `touchDelay`; with `tapToDismiss` a
// press on the child (a touch, or any press while it shows) hides it at once. The tip, built by
// `content` with the fade animation, fades in over `fadeIn` and out over `fadeOut` and takes no
// pointer input. Its state owns the fade and the timers.
class RawTooltip : public StatefulView {
 public:
  RawTooltip(std::function<ViewPtr(BuildContext&, Animation* fade)> content, ViewPtr child)
      : content(std::move(content)), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;

  std::function<ViewPtr(BuildContext&, Animation*)> content;
  ViewPtr child;
  std::optional<QString> semanticsTooltip;  // none: the child alone speaks
  Duration hoverDelay{0}, touchDelay = ms(1500), dismissDelay = ms(100);
  Duration fadeIn = ms(150), fadeOut = ms(75);
  CurvePtr curve;  // none: linear
  TooltipTriggerMode triggerMode = TooltipTriggerMode::longPress;
  bool tapToDismiss = true;
  bool enableFeedback = true;
  bool preferBelow = true;
  double gap = 8, margin = 8;
};

}  // namespace tk
