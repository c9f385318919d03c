#pragma once
// The kit's light pressable area: tap, keyboard activation and focus for its child, with a
// state-dependent overlay colour in its shape that fades over 50 ms.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/gestures/mouse_tracking.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "tessel_ui/theme/color_scheme.h"

#include <functional>
#include <optional>
#include <variant>

namespace tessel {

// The kit's overlay rule: pressed, focused and hovered colours by brightness.
struct StateOverlay {
  bool hover = true;
  bool press = true;
  // The colour for `states`, or none; first match wins: pressed, focused, hovered.
  std::optional<Color> resolveFor(const tk::WidgetStates& states, Brightness brightness) const;
  bool operator==(const StateOverlay&) const = default;
  static StateOverlay all() { return {true, true}; }
  static StateOverlay hoverOnly() { return {true, false}; }
  static StateOverlay focusOnly() { return {false, false}; }
};

// A pressable region. Enabled exactly when `onTap` is set; its state holds the current
// interaction states and its actions.
class PressRegion : public tk::StatefulView {
 public:
  explicit PressRegion(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  tk::Fn<void()> onTap;
  std::function<void(bool)> onHover;
  std::function<void(bool)> onHighlightChanged;  // pressed on tap-down, released on up or cancel
  std::function<void(bool)> onFocusChange;
  std::shared_ptr<const tk::OutlinedBorder> shape;  // default: square corners, no line
  std::optional<Color> color;  // a fixed background in the shape
  std::variant<std::monostate, StateOverlay, tk::WidgetStateProperty<Color>> overlay;
  std::optional<Color> hoverColor;  // while hovered and in no other state
  bool focusable = true;
  bool excludeTapSemantics = false;
  std::optional<tk::MouseCursor> mouseCursor;
  QString semanticsLabel;
  tk::ViewPtr child;
};

}  // namespace tessel
