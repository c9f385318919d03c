#pragma once
// What an editable shows around a touch selection: the handles at its ends (drawn by selection
// controls a kit supplies) and a magnifier over the caret while a handle or a long press drags.
#include "platform/toolkit/foundation/change_notifier.h"
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"

#include <functional>

namespace tk {

class AnimationController;

enum class TextSelectionHandleType { left, right, collapsed };

// Draws and places the handles; shared and immutable. Zero-sized handles mean none are shown.
class TextSelectionHandles {
 public:
  virtual ~TextSelectionHandles() = default;
  // The size of a handle for a line of `lineHeight`.
  virtual Size handleSize(double lineHeight) const = 0;
  // The point of the handle placed on the selection's end point (the bottom of the line).
  virtual Offset handleAnchor(TextSelectionHandleType type, double lineHeight) const = 0;
  // The handle, in a box of its size.
  virtual ViewPtr buildHandle(TextSelectionHandleType type, double lineHeight) const = 0;
};

// Where the magnifier looks, in global coordinates.
struct MagnifierInfo {
  Offset globalGesturePosition;
  Rect caretRect;
  Rect fieldBounds;
  bool operator==(const MagnifierInfo&) const = default;
};

// Shows and hides an editable's magnifier. A magnifier may register its appearance animation:
// hiding then runs it back to 0 before the magnifier leaves.
class MagnifierController {
 public:
  bool shown() const { return shown_; }
  AnimationController* animation = nullptr;

 private:
  friend class EditableTextState;
  bool shown_ = false;
};

// Builds the magnifier for a controller and the notifier of what it magnifies; null for none.
using MagnifierBuilder = std::function<ViewPtr(BuildContext&, MagnifierController&, ValueNotifier<MagnifierInfo>&)>;

}  // namespace tk
