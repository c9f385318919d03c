#pragma once
// What decorates a text selection: the selection controls per platform (no handles on desktop,
// painted handles on touch platforms), the handle itself, and the loupe's geometry.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/theme_data.h"

namespace tessel {

enum class SelectionHandleType { left, right, collapsed };

// The handles of one kind of platform; shared, immutable.
class TextSelectionControls {
 public:
  virtual ~TextSelectionControls() = default;
  // The size of a handle for a line of `lineHeight`.
  virtual tk::Size handleSize(double lineHeight) const = 0;
  // The point of the handle placed on the selection's end point.
  virtual tk::Offset handleAnchor(SelectionHandleType type, double lineHeight) const = 0;
  // The handle, in a box of its size.
  virtual tk::ViewPtr buildHandle(SelectionHandleType type, double lineHeight) const = 0;
};

// Touch controls for Android, iOS and Fuchsia; handle-less pointer controls elsewhere.
const TextSelectionControls& textSelectionControlsFor(TargetPlatform platform);

// The painted handle: a shadowed knob of radius 8.25 with a stem down the line, in `primary`;
// the right handle is turned over.
class SelectionHandle : public tk::StatelessView {
 public:
  SelectionHandle(SelectionHandleType type, double lineHeight) : type(type), lineHeight(lineHeight) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  SelectionHandleType type;
  double lineHeight;
};

namespace LoupeGeometry {
// Where the loupe follows a pointer at `x`: kept 65.5 inside a view `viewWidth` wide.
double targetX(double x, double viewWidth);
// The loupe's rectangle at grow value `g` (0..1.2) for caret `caret` and followed position `x`:
// from the caret's size to 115 x 85, rising 75 above the caret as it grows.
tk::Rect rectAt(double g, const tk::Rect& caret, double x);
}  // namespace LoupeGeometry

}  // namespace tessel
