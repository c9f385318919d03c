#pragma once
// The kit's pressable surface: a shaped fill with content that answers pointer, keyboard and
// screen-reader activation with a press look, a hover tint, look motion and a focus ring.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/painting/decoration.h"
#include "platform/toolkit/painting/shape_border.h"
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/focus_manager.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "tessel_ui/surfaces/card_surface.h"

#include <functional>
#include <optional>

namespace tk {
struct KeyEvent;
class FocusNode;
}

namespace tessel {

// A pressable surface. Enabled when `onPressed` is set and it is not `inert`. Its state owns the
// press and look controllers, the press timer, the tap recognizer and the sparkles; the states
// controller belongs to the caller.
class PressSurface : public tk::StatefulView {
 public:
  explicit PressSurface(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  bool enabled() const { return onPressed && !inert; }

  Color color = tk::colors::transparent;
  tk::ShapeBorderPtr customBorder;
  PressLook look = PressLook::ink;
  tk::BorderSide side = tk::BorderSide::none();
  std::optional<Color> ringColor;
  bool ringStandsOff = false;
  std::optional<Color> foregroundColor;
  std::optional<Color> inkColor;
  std::optional<double> iconSize;
  std::optional<tk::TextStyle> textStyle;
  tk::EdgeInsets padding;
  tk::BoxConstraints constraints;
  tk::Size tapTarget;
  tk::Fn<void()> onPressed;
  bool inert = false;
  bool selected = false;
  tk::WidgetStatesController* statesController = nullptr;
  bool reportsHover = false;
  bool hoverFill = true;
  std::function<tk::KeyEventResult(tk::FocusNode&, const tk::KeyEvent&)> onKeyEvent;
  bool childFills = false;
  bool clipsChild = false;
  bool autofocus = false;  // takes the keyboard when it first shows
  QString focusLabel;  // the focus node's label: kIconButtonFocusLabel marks an icon button
  tk::ViewPtr child;
};

// The focus label of a kit icon button's surface, by which a card leaves Arrow Right to it.
inline const QString kIconButtonFocusLabel = QStringLiteral("IconButton");

// The delay before a tint press shows inside a scrollable, so that a scroll can take the pointer.
inline constexpr int kPressShowDelayMs = 150;

}  // namespace tessel
