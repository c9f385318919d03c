/*
 * Builds the app bar and its action buttons. The bar collects its leading, title and actions as
 * slots for one layout delegate, then wraps them in a toolbar of set height, a safe area, a
 * surface and semantics; building it also sets the system overlay style. An action without a menu
 * presses its own callback, while one with a menu sits in a popup anchor whose opener takes that
 * callback's place. Both routes end in `barActionButton`, so they look alike.
 */
#include "tessel_ui/overlays/app_bar.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_multi_child_layout.h"
#include "platform/toolkit/widgets/custom_single_child_layout.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/semantics.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/list_header.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/overlays/popup.h"
#include "tessel_ui/overlays/popup_anchor.h"
#include "tessel_ui/shell/bar_item_presence.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/kit_scopes.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <cmath>

namespace tessel {

namespace {
constexpr double kBarButtonExtent = 44;
constexpr double kBarIconSize = 24;

// `appBarActionEdgeSpace` takes this off its gap when the theme pads tap targets.
double tapPaddingOf(tk::BuildContext& ctx) {
  return Theme::of(ctx)->tapTargetSize() == TapTargetSize::padded ? 4 : 0;
}

// Turns an sRGB channel in 0..1 into linear light, as a luminance sum needs: 0.5 becomes about
// 0.214.
double linearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Puts the toolbar at the bottom of the bar area, at its own height.
class ToolbarLayout : public tk::SingleChildLayoutDelegate {
 public:
  explicit ToolbarLayout(double height) : height(height) {}
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& c) override {
    return {c.maxWidth, c.maxWidth, height, height};
  }
  // In an area 100 high, a toolbar of 56 starts at 44, so spare height collects above it.
  tk::Offset getPositionForChild(tk::Size size, tk::Size child) override { return {0, size.height - child.height}; }
  bool shouldRelayout(const tk::SingleChildLayoutDelegate& old) const override {
    auto* o = dynamic_cast<const ToolbarLayout*>(&old);
    return !o || o->height != height;
  }
  double height;
};

// Leading at the start edge, actions at the end edge, the title between them: after the leading
// and the spacing, or centred in the bar and pushed aside only as far as it must to stay clear of
// them. The title is never wider than the room between, so a long one is cut, not covered.
class ToolbarSlots : public tk::MultiChildLayoutDelegate {
 public:
  ToolbarSlots(bool centre, double spacing, bool rtl) : centre(centre), spacing(spacing), rtl(rtl) {}
  void performLayout(tk::Size size) override {
    // Leading and actions are laid out before the title, because the title's room is whatever
    // their widths leave. An absent slot counts as 0.
    double leading = 0, actions = 0;
    if (hasChild(kLeading)) {
      leading = layoutChild(kLeading, {0, size.width, size.height, size.height}).width;
      positionChild(kLeading, {rtl ? size.width - leading : 0, 0});
    }
    if (hasChild(kActions)) {
      // Actions keep their own height and are centred, unlike the leading, which is stretched to
      // the bar's height.
      const tk::Size a = layoutChild(kActions, {0, size.width, 0, size.height});
      actions = a.width;
      positionChild(kActions, {rtl ? 0 : size.width - a.width, (size.height - a.height) / 2});
    }
    if (!hasChild(kTitle)) return;
    // A bar 400 wide with leading 84, actions 100 and spacing 16 leaves 184. The floor of 0 keeps
    // the constraint valid when the two sides fill the bar.
    const double room = std::max(size.width - leading - actions - 2 * spacing, 0.0);
    // The title box lets the title be as tall as it likes and centres it on the bar.
    const tk::Size t = layoutChild(kTitle, {0, room, 0, tk::kInfinity});
    const double margin = leading + spacing;
    double start = margin;
    // In a bar 400 wide with leading 84, actions 160 and spacing 16, a title 124 wide would centre
    // at 138 and end at 262, past the actions' edge at 240. It starts at 400 - 160 - 124 - 16 =
    // 100 instead.
    if (centre) {
      start = (size.width - t.width) / 2;
      if (start + t.width > size.width - actions)
        start = size.width - actions - t.width - spacing;
      else if (start < margin)
        start = margin;
    }
    // `start` is measured from the leading side, so right-to-left mirrors it: 100 for a title 124
    // wide in a bar of 400 becomes x = 176. A title taller than the bar gets a negative y and
    // sticks out equally above and below.
    positionChild(kTitle, {rtl ? size.width - t.width - start : start, (size.height - t.height) / 2});
  }
  bool shouldRelayout(const tk::MultiChildLayoutDelegate& old) const override {
    auto* o = dynamic_cast<const ToolbarSlots*>(&old);
    return !o || o->centre != centre || o->spacing != spacing || o->rtl != rtl;
  }
  static inline const QString kLeading = QStringLiteral("leading"), kTitle = QStringLiteral("title"),
                              kActions = QStringLiteral("actions");
  bool centre;
  double spacing;
  bool rtl;
};

// The title's text scale stops at the bar's limit so that large text still fits the bar.
tk::ViewPtr clampedTextScale(tk::BuildContext& ctx, tk::ViewPtr child) {
  tk::MediaQueryData data = tk::MediaQuery::of(ctx);
  // Works on a copy of the media data, and the min lets a stricter limit from further up stand.
  data.textScaler.maxScale = std::min(data.textScaler.maxScale, kAppBarTitleMaxTextScale);
  return tk::mk<tk::MediaQuery>(data, std::move(child));
}
}  // namespace

// Mobile is compact without a look at the sheet. Elsewhere only a sheet of a type other than
// `page` is; having no sheet at all counts as not compact.
bool isCompactBar(tk::BuildContext& ctx, bool mobile) {
  if (mobile) return true;
  const auto* sheet = SheetProvider::of(ctx);
  return sheet && sheet->sheetType != SheetType::page;
}

double appBarActionInset(tk::BuildContext& ctx, bool compact) {
  if (!compact) return 20;
  if (ViewScope::isMobileOf(ctx)) return BuildContextExtension::listInsets(ctx).item;
  return 16;
}

// The button with its inset on both sides: 44 + 2 x 20 = 84 in a regular bar, 44 + 2 x 16 = 76 in
// a compact one off mobile.
double appBarLeadingWidth(tk::BuildContext& ctx, bool compact) {
  return kBarButtonExtent + 2 * appBarActionInset(ctx, compact);
}

double appBarActionEdgeSpace(AppBarActionEdge edge, tk::BuildContext& ctx, bool mobile) {
  if (edge == AppBarActionEdge::container) return appBarActionInset(ctx, isCompactBar(ctx, mobile));
  // With padded tap targets this leaves 0 on mobile and 4 elsewhere, otherwise 4 and 8.
  return (mobile ? 4 : 8) - tapPaddingOf(ctx);
}

// The test amounts to a luminance above about 0.337. A grey of 0.5 has 0.214, giving 0.264 squared
// = 0.07, and so gets light content. Alpha plays no part.
BarOverlayStyle appBarOverlayStyleOn(Color c) {
  const double l = 0.2126 * linearChannel(c.r) + 0.7152 * linearChannel(c.g) + 0.0722 * linearChannel(c.b);
  return (l + 0.05) * (l + 0.05) > 0.15 ? BarOverlayStyle::darkContent : BarOverlayStyle::lightContent;
}

tk::ViewPtr AppBar::build(tk::BuildContext& ctx) const {
  const bool compact = isCompactBar(ctx, ViewScope::isMobileOf(ctx));
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const double spacing = titleSpacing.value_or(16);
  const double height = toolbarHeight.value_or(kAppBarToolbarHeight);

  tk::Views parts;
  if (leading) {
    const double width = appBarLeadingWidth(ctx, compact);
    // Tight in width, so the title's start does not shift with the size of the leading view.
    parts.push_back(tk::LayoutId(ToolbarSlots::kLeading,
                                 tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{width, width, 0, tk::kInfinity}, leading)));
  }
  if (title) {
    auto style = tk::mk<tk::DefaultTextStyle>(titleTextStyle, title);
    // Together with the ellipsis and the single line, this cuts a long title at the room the
    // layout gives it.
    style->softWrap = false;
    style->overflow = tk::TextOverflow::ellipsis;
    style->maxLines = 1;
    tk::SemanticsConfiguration sem;
    sem.isHeader = true;
    sem.namesRoute = true;
    parts.push_back(tk::LayoutId(ToolbarSlots::kTitle, tk::mk<tk::Semantics>(sem, clampedTextScale(ctx, style))));
  }
  if (!actions.empty()) {
    auto r = tk::mk<tk::Row>(actions);
    // The row must shrink to its buttons: one that took the full width offered would leave the
    // title no room.
    r->mainAxisSize = tk::MainAxisSize::min;
    r->crossAxisAlignment = tk::CrossAxisAlignment::center;
    // This inner icon theme takes precedence over the one around the whole toolbar, and
    // `barActionButton` reads its colour for unselected buttons.
    parts.push_back(tk::LayoutId(ToolbarSlots::kActions,
                                 tk::mk<IconThemeScope>(IconThemeData{scheme.onSurfaceVariant, kBarIconSize, {}, {}}, r)));
  }
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  auto toolbar = tk::mk<tk::CustomMultiChildLayout>(std::make_shared<ToolbarSlots>(centerTitle, spacing, rtl), std::move(parts));

  auto text = tk::mk<tk::DefaultTextStyle>(
      [&] {
        tk::TextStyle s = AppTextStyles::of(ctx, AppTextStyle::subheadline);
        s.color = scheme.onSurface;
        return s;
      }(),
      tk::mk<IconThemeScope>(IconThemeData{scheme.onSurface, kBarIconSize, {}, {}}, toolbar));
  tk::ViewPtr laidOut = tk::mk<tk::CustomSingleChildLayout>(std::make_shared<ToolbarLayout>(height), text);
  auto safe = tk::mk<tk::SafeArea>(tk::mk<tk::Align>(tk::Alignment::topCenter(), laidOut));
  // The bar belongs at the top, so a bottom inset must not add to its height.
  safe->bottom = false;
  auto surface = tk::mk<Surface>(safe);
  // A side effect of each build, so a rebuild after a theme change also updates the system bars.
  // The style is named after the content: a light surface gives dark content and thus `dark`.
  SystemChrome::setSystemUIOverlayStyle(appBarOverlayStyleOn(scheme.surface) == BarOverlayStyle::darkContent
                                            ? SystemOverlayStyle::dark
                                            : SystemOverlayStyle::light);
  tk::SemanticsConfiguration container;
  // Keeps the title and the buttons as separate accessibility nodes and stops them from merging
  // into one for the bar.
  container.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(container, surface);
}

namespace {

// The bar's action button itself, pressing `data.onPressed`.
tk::ViewPtr barActionButton(tk::BuildContext& ctx, const IconButtonData& data, const tk::ViewPtr& icon,
                            std::optional<TonalButtonSize> size = std::nullopt) {
  // A sized action is a list header's tonal action of that size (its data's glyph).
  if (size) return listHeaderActions(ctx, {data}, *size);
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const bool glass = TonalButtonTheme::glassOf(ctx);  // glass buttons leave the selected fill to the glass
  // The first match wins: spinner, given icon, the data's glyph, then an empty box of icon size
  // that keeps the button's shape.
  tk::ViewPtr content;
  if (data.isLoading) {
    auto spinner = tk::mk<ActivityIndicator>();
    spinner->size = kBarIconSize;
    content = spinner;
  } else if (icon) {
    content = icon;
  } else if (data.glyph) {
    content = tk::mk<BarItemGlyph>(tk::mk<GlyphIcon>(data.glyph));
  } else {
    content = tk::mk<tk::SizedBox>(kBarIconSize, kBarIconSize);
  }
  // A loading button gets an empty callback, so pressing it cannot start the action again.
  const tk::Fn<void()> press = data.isLoading ? tk::Fn<void()>() : data.onPressed;
  // The bar's metrics: a 44 circle around a 24 icon, in the bar's icon colour unless selected.
  ButtonStyleValues look;
  look.fixedSize = tk::Size{kBarButtonExtent, kBarButtonExtent};
  // (44 - 24) / 2 = 10 on each side, which fits the icon into the fixed size exactly.
  look.padding = tk::EdgeInsets::all((kBarButtonExtent - kBarIconSize) / 2);
  look.iconSize = kBarIconSize;
  // Adds no tap margin, so the button takes up just the 44 that `appBarLeadingWidth` reckons with.
  look.tapTargetSize = TapTargetSize::shrinkWrap;
  if (data.isSelected) {
    if (!glass) look.backgroundColor = scheme.primary;
    look.foregroundColor = scheme.onPrimary;
  } else {
    // Follows the icon theme in force where the button stands, and falls back to the scheme when
    // that names no colour.
    look.foregroundColor = IconThemeScope::of(ctx).color.value_or(scheme.onSurfaceVariant);
  }
  auto button = tk::mk<IconButton>(content, press);
  button->style = ButtonStyle::from(look);
  button->selected = data.isSelected;
  if (data.tooltip) button->tooltip = *data.tooltip;
  return button;
}

}  // namespace

tk::ViewPtr AppBarActionButton::build(tk::BuildContext& ctx) const {
  // While loading, an action with a menu takes the plain route too, so its spinner opens nothing.
  if (!data.menuItems || data.isLoading) return barActionButton(ctx, data, icon, size);
  // The menu opens from an anchor: it finds the navigator the menu goes on, measures the button
  // in that navigator's space and lets go of the button when it leaves.
  IconButtonData plain = data;
  plain.menuItems = {};
  // Copied into locals because the closures below capture by value and may run after this view is
  // gone.
  auto items = data.menuItems;
  tk::ViewPtr glyph = icon;
  const std::optional<TonalButtonSize> sized = size;
  return tk::mk<PopupAnchor>(
      [plain, glyph, sized](std::function<void()> open) -> tk::ViewPtr {
        IconButtonData d = plain;
        // The anchor's opener replaces the data's own `onPressed`, which is not called for an
        // action with a menu.
        d.onPressed = tk::Fn<void()>(std::move(open));
        // The builder supplies a context below the anchor, and the button's theme lookups start
        // from there.
        return tk::mk<tk::Builder>([d, glyph, sized](tk::BuildContext& c) { return barActionButton(c, d, glyph, sized); });
      },
      [items](tk::BuildContext& menuCtx) -> tk::ViewPtr {
        auto col = tk::mk<tk::Column>(items(menuCtx));
        // Keeps the menu as tall as its items instead of filling the height on offer.
        col->mainAxisSize = tk::MainAxisSize::min;
        return col;
      },
      PopupPlacement::overAnchorEnd);
}

}  // namespace tessel
