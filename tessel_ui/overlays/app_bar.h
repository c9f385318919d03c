#pragma once
// The kit's app bar: leading control, title and trailing actions at fixed metrics, sitting at the
// bottom of the bar area; its standard trailing action built from an IconButtonData; and the
// metrics that the app's page scaffold lays its bar rows out by.
#include "platform/toolkit/painting/text_style.h"
#include "platform/toolkit/widgets/element.h"
#include "tessel_ui/controls/button_size.h"
#include "tessel_ui/theme/builders.h"
#include "tessel_ui/theme/color_scheme.h"

#include <optional>

namespace tessel {

// The text scale the bar's title stops growing at.
inline constexpr double kAppBarTitleMaxTextScale = 1.3;
// The height of a regular bar; a bar in a sheet is 48.
inline constexpr double kAppBarToolbarHeight = 72;

// A narrow bar: the mobile layout, or any sheet other than a paged one.
bool isCompactBar(tk::BuildContext& ctx, bool mobile);
// How far bar actions stand from the bar's edge: 20 regular; compact: the row inset on a mobile
// layout, else 16.
double appBarActionInset(tk::BuildContext& ctx, bool compact);
// The box of the leading control: a bar button (44) plus the action inset on both sides.
double appBarLeadingWidth(tk::BuildContext& ctx, bool compact);

// The gap at an edge of a bar's action row: against the bar's edge (`container`), or between
// action groups (`group`: 4 on a mobile layout, else 8, less the padded tap target).
enum class AppBarActionEdge { container, group };
double appBarActionEdgeSpace(AppBarActionEdge edge, tk::BuildContext& ctx, bool mobile);

// The system overlay style for a bar drawn over `color`: dark content over light colours.
enum class BarOverlayStyle { lightContent, darkContent };
BarOverlayStyle appBarOverlayStyleOn(Color color);

// The bar: leading at the start, actions at the end, the title between (centred or after the
// leading), at the bottom of whatever height it is given.
class AppBar : public tk::StatelessView {
 public:
  AppBar() = default;
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  tk::ViewPtr leading;
  tk::ViewPtr title;
  tk::Views actions;
  bool centerTitle = false;
  std::optional<double> titleSpacing;   // none: 16
  std::optional<double> toolbarHeight;  // none: 72
  tk::TextStyle titleTextStyle;
};

// A trailing bar action from its description: an icon button with the tooltip and selected fill,
// disabled with a spinner while loading, or opening its menu when it has one.
class AppBarActionButton : public tk::StatelessView {
 public:
  explicit AppBarActionButton(IconButtonData data, tk::ViewPtr icon = {}) : data(std::move(data)), icon(std::move(icon)) {}
  tk::ViewPtr build(tk::BuildContext& ctx) const override;
  IconButtonData data;
  // Replaces the glyph icon, which is marked with BarItemGlyph for the bar item presence; a given
  // icon carries that mark itself (around the plain glyph, inside any animation of its own), or an
  // arriving page's action in the same slot cannot take the slot over.
  tk::ViewPtr icon;
  // None: the bar's own 44 metrics. A size: the tonal icon button of that size with the data's
  // glyph (a list header's action), for an action that stands in a row of a page, not in a bar.
  std::optional<TonalButtonSize> size;
};

}  // namespace tessel
