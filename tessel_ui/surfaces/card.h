#pragma once
// The kit's standard card: an ink press surface filled one surface level above its
// surroundings, with density-aware padding and size and optional selected and destructive looks.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "tessel_ui/theme/color_scheme.h"

#include <optional>

namespace tk {
struct KeyEvent;
}

namespace tessel {

class ThemeData;

// A card; the states controller belongs to the caller.
class Card : public tk::StatelessView {
 public:
  explicit Card(tk::ViewPtr child) : child(std::move(child)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;

  // `padding` adjusted by the theme's density: sides only grow, top and bottom follow it.
  static tk::EdgeInsets paddingOf(tk::BuildContext& ctx, const tk::EdgeInsets& padding);
  // 64 x 40 at least, adjusted by the theme's density.
  static tk::BoxConstraints minimumOf(tk::BuildContext& ctx);
  // The padded tap target of the theme (48 x 48 adjusted by density), or none.
  static tk::Size tapTargetOf(tk::BuildContext& ctx);
  static tk::Size tapTargetOfTheme(const ThemeData& theme);
  // Arrow Right moves the focus into the card's action (a node skipped by traversal).
  static tk::KeyEventResult enterActionOnRight(tk::FocusNode& node, const tk::KeyEvent& e);

  bool inert = false;           // normal colours, no presses
  bool actionOnRight = false;
  bool selected = false;
  bool filledWhenSelected = false;
  std::optional<Color> color;
  bool destructive = false;
  tk::Fn<void()> onPressed;
  tk::ViewPtr child;
  std::optional<tk::EdgeInsets> padding;
  std::optional<double> radius;  // 16 when absent
  tk::ShapeBorderPtr shape;      // overrides radius
  tk::WidgetStatesController* statesController = nullptr;
};

}  // namespace tessel
