#pragma once
// What decorates a text selection: the selection controls per platform (no handles on desktop,
// painted handles on touch platforms), the handle itself, and the loupe with its geometry.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/text_selection.h"
#include "tessel_ui/theme/theme_data.h"

namespace tessel {

using SelectionHandleType = tk::TextSelectionHandleType;
// The handles of one kind of platform; shared, immutable.
using TextSelectionControls = tk::TextSelectionHandles;

// Touch controls for Android, iOS and Fuchsia; handle-less pointer controls elsewhere.
const TextSelectionControls& textSelectionControlsFor(TargetPlatform platform);
// The same controls as the editor holds them.
std::shared_ptr<const TextSelectionControls> sharedTextSelectionControlsFor(TargetPlatform platform);

// The magnifier of touch selections: grows out of the caret and rises 75 above it, follows the
// finger sideways and magnifies what lies under its focal point by 1.25. Registers its growth as
// the controller's animation, so hiding shrinks it away first. Both belong to the editor.
class TextLoupe : public tk::StatefulView {
 public:
  TextLoupe(tk::MagnifierController* controller, tk::ValueNotifier<tk::MagnifierInfo>* info)
      : controller(controller), info(info) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::MagnifierController* controller;
  tk::ValueNotifier<tk::MagnifierInfo>* info;
};

// The kit's loupe configuration: no loupe on a desktop platform, else a TextLoupe.
tk::MagnifierBuilder textLoupeBuilder();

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
