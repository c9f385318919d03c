#pragma once
// The kit's buttons: the icon button and the filled, outlined and text label buttons. Each
// resolves its look from three layers (its own style, its family's style in the nearest
// ButtonTheme, the kit's defaults) against its interaction states and draws it on a PressSurface.
#include "platform/toolkit/foundation/callback.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/widget_states.h"
#include "tessel_ui/controls/button_theme.h"

#include <QString>
#include <optional>

namespace tessel {

// The button every kit button builds: resolves the three style layers and draws the result on a
// press surface. Its state owns the interaction states controller.
class StyledButton : public tk::StatefulView {
 public:
  explicit StyledButton(tk::ViewPtr child) : child(std::move(child)) {}
  std::unique_ptr<tk::StateBase> createState() const override;
  std::optional<ButtonStyle> style;  // the button's own
  std::optional<ButtonStyle> themeStyle;
  ButtonStyle defaultStyle;  // must set density, padding, tap target, shape, press look, ring, sizes
  tk::Fn<void()> onPressed;  // none: disabled
  bool selected = false;
  std::optional<QString> tooltip;
  bool autofocus = false;  // takes the keyboard when it first shows
  QString focusLabel;  // passed to the press surface
  tk::ViewPtr child;

  // The constraints a button gets from its minimum, maximum and fixed sizes after the density
  // adjustment `density` (x, y), as the press surface lays it out.
  static tk::BoxConstraints constraintsOf(std::optional<tk::Size> minimum, std::optional<tk::Size> maximum,
                                          std::optional<tk::Size> fixed, tk::Offset density);
  // `padding` widened by the density adjustment: sides by max(0, x), top and bottom by y, no side below 0.
  static tk::EdgeInsets densityPadding(const tk::EdgeInsets& padding, tk::Offset density);
};

// A round icon button (at least 40 x 40, padding 8, glyph 24): `onSurfaceVariant`, `primary`
// while selected, or `onPrimary` on a `primary` disc when filled. The tooltip is also its
// accessibility tooltip.
class IconButton : public tk::StatelessView {
 public:
  IconButton(tk::ViewPtr icon, tk::Fn<void()> onPressed = {}) : onPressed(std::move(onPressed)), icon(std::move(icon)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The kit's default layer for an icon button.
  static ButtonStyle defaultsOf(tk::BuildContext& ctx, bool filled);
  tk::Fn<void()> onPressed;
  tk::ViewPtr icon;
  std::optional<bool> selected;
  std::optional<QString> tooltip;
  std::optional<double> iconSize;
  std::optional<ButtonPadding> padding;
  std::optional<ButtonStyle> style;
  bool filled = false;
};

enum class LabelButtonKind { filled, outlined, text };

// A pill with a label and an optional leading icon (gap 8 at text scale 1, 4 from 2 on), at
// least 64 x 40 before density; padding grows down with the text scale. The kind picks the
// family style and the defaults.
class LabelButton : public tk::StatelessView {
 public:
  LabelButton(LabelButtonKind kind, tk::ViewPtr label, tk::Fn<void()> onPressed)
      : kind(kind), onPressed(std::move(onPressed)), label(std::move(label)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  // The kit's default layer for a label button of `kind`.
  static ButtonStyle defaultsOf(tk::BuildContext& ctx, LabelButtonKind kind, bool hasIcon);
  // The gap between icon and label for an own text style of `scaledFontSize` (14 when none).
  static double iconGapFor(double scaledFontSize);
  // p1 at t <= 1, p2 at t = 2, p3 at t >= 3 (and for a t that is not a number), linear between.
  static tk::EdgeInsets scaledPadding(const tk::EdgeInsets& p1, const tk::EdgeInsets& p2, const tk::EdgeInsets& p3,
                                      double t);
  LabelButtonKind kind;
  tk::ViewPtr icon;
  tk::Fn<void()> onPressed;
  std::optional<ButtonStyle> style;
  bool autofocus = false;  // takes the keyboard when it first shows
  tk::ViewPtr label;
};

// `primary` fill, `onPrimary` label; the focus ring stands off.
class FilledButton : public LabelButton {
 public:
  FilledButton(tk::ViewPtr label, tk::Fn<void()> onPressed = {})
      : LabelButton(LabelButtonKind::filled, std::move(label), std::move(onPressed)) {}
};

// A 1 px `outline` stroke drawn inside, `primary` label.
class OutlinedButton : public LabelButton {
 public:
  OutlinedButton(tk::ViewPtr label, tk::Fn<void()> onPressed = {})
      : LabelButton(LabelButtonKind::outlined, std::move(label), std::move(onPressed)) {}
};

// No fill, `primary` label.
class TextButton : public LabelButton {
 public:
  TextButton(tk::ViewPtr label, tk::Fn<void()> onPressed = {})
      : LabelButton(LabelButtonKind::text, std::move(label), std::move(onPressed)) {}
};

}  // namespace tessel
