#include "tessel_ui/overlays/app_bar.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/custom_multi_child_layout.h"
#include "platform/toolkit/widgets/custom_single_child_layout.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/safe_area.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/stack.h"
#include "tessel_ui/controls/button.h"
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

double tapPaddingOf(tk::BuildContext& ctx) {
  return Theme::of(ctx)->tapTargetSize() == TapTargetSize::padded ? 4 : 0;
}

double linearChannel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// Puts the toolbar at the bottom of the bar area, at its own height.
class ToolbarLayout : public tk::SingleChildLayoutDelegate {
 public:
  explicit ToolbarLayout(double height) : height(height) {}
  tk::BoxConstraints getConstraintsForChild(const tk::BoxConstraints& c) override {
    return {c.maxWidth, c.maxWidth, height, height};
  }
  tk::Offset getPositionForChild(tk::Size size, tk::Size child) override { return {0, size.height - child.height}; }
  bool shouldRelayout(const tk::SingleChildLayoutDelegate& old) const override {
    auto* o = dynamic_cast<const ToolbarLayout*>(&old);
    return !o || o->height != height;
  }
  double height;
};

// The toolkit's navigation toolbar: the leading control at the start edge, the actions at the end
// edge, the title between them, `spacing` clear of both; centred in the bar when `centered`,
// moved inward as far as the sides need.
class NavigationToolbarLayout : public tk::MultiChildLayoutDelegate {
 public:
  NavigationToolbarLayout(bool centered, double spacing, bool rtl) : centered(centered), spacing(spacing), rtl(rtl) {}
  void performLayout(tk::Size size) override {
    double leadingWidth = 0, trailingWidth = 0;
    if (hasChild(kLeading)) {
      const tk::Size l = layoutChild(kLeading, tk::BoxConstraints{0, size.width, size.height, size.height});
      leadingWidth = l.width;
      positionChild(kLeading, {rtl ? size.width - l.width : 0, 0});
    }
    if (hasChild(kTrailing)) {
      const tk::Size t = layoutChild(kTrailing, tk::BoxConstraints::loose(size));
      trailingWidth = t.width;
      positionChild(kTrailing, {rtl ? 0 : size.width - t.width, (size.height - t.height) / 2});
    }
    if (hasChild(kMiddle)) {
      const double maxWidth = std::max(size.width - leadingWidth - trailingWidth - 2 * spacing, 0.0);
      const tk::Size m = layoutChild(kMiddle, tk::BoxConstraints{0, maxWidth, 0, size.height});
      const double startMargin = leadingWidth + spacing;
      double start = startMargin;
      if (centered) {
        start = (size.width - m.width) / 2;
        if (start + m.width > size.width - trailingWidth) start = size.width - trailingWidth - m.width;
        else if (start < startMargin) start = startMargin;
      }
      positionChild(kMiddle, {rtl ? size.width - m.width - start : start, (size.height - m.height) / 2});
    }
  }
  bool shouldRelayout(const tk::MultiChildLayoutDelegate& old) const override {
    auto* o = dynamic_cast<const NavigationToolbarLayout*>(&old);
    return !o || o->centered != centered || o->spacing != spacing || o->rtl != rtl;
  }
  static inline const QString kLeading = QStringLiteral("leading"), kMiddle = QStringLiteral("middle"),
                              kTrailing = QStringLiteral("trailing");
  bool centered;
  double spacing;
  bool rtl;
};

// The title's text scale stops at the bar's limit so that large text still fits the bar.
tk::ViewPtr clampedTextScale(tk::BuildContext& ctx, tk::ViewPtr child) {
  tk::MediaQueryData data = tk::MediaQuery::of(ctx);
  data.textScaler.maxScale = std::min(data.textScaler.maxScale, kAppBarTitleMaxTextScale);
  return tk::mk<tk::MediaQuery>(data, std::move(child));
}
}  // namespace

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

double appBarLeadingWidth(tk::BuildContext& ctx, bool compact) {
  return kBarButtonExtent + 2 * appBarActionInset(ctx, compact);
}

double appBarActionEdgeSpace(AppBarActionEdge edge, tk::BuildContext& ctx, bool mobile) {
  if (edge == AppBarActionEdge::container) return appBarActionInset(ctx, isCompactBar(ctx, mobile));
  return (mobile ? 4 : 8) - tapPaddingOf(ctx);
}

BarOverlayStyle appBarOverlayStyleOn(Color c) {
  const double l = 0.2126 * linearChannel(c.r) + 0.7152 * linearChannel(c.g) + 0.0722 * linearChannel(c.b);
  return (l + 0.05) * (l + 0.05) > 0.15 ? BarOverlayStyle::darkContent : BarOverlayStyle::lightContent;
}

tk::ViewPtr AppBar::build(tk::BuildContext& ctx) const {
  const bool compact = isCompactBar(ctx, ViewScope::isMobileOf(ctx));
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const double spacing = titleSpacing.value_or(16);
  const double height = toolbarHeight.value_or(kAppBarToolbarHeight);

  tk::Views row;
  if (leading) {
    auto box = tk::mk<tk::ConstrainedBox>(
        tk::BoxConstraints{appBarLeadingWidth(ctx, compact), appBarLeadingWidth(ctx, compact), 0, tk::kInfinity},
        leading);
    row.push_back(box);
  }
  tk::ViewPtr titleView;
  if (title) {
    auto style = tk::mk<tk::DefaultTextStyle>(titleTextStyle, title);
    style->softWrap = false;
    style->overflow = tk::TextOverflow::ellipsis;
    style->maxLines = 1;
    tk::SemanticsConfiguration sem;
    sem.isHeader = true;
    sem.namesRoute = true;
    titleView = tk::mk<tk::Semantics>(sem, clampedTextScale(ctx, style));
  }
  tk::ViewPtr actionRow;
  if (!actions.empty()) {
    auto r = tk::mk<tk::Row>(actions);
    r->mainAxisSize = tk::MainAxisSize::min;
    r->crossAxisAlignment = tk::CrossAxisAlignment::center;
    actionRow = tk::mk<IconThemeScope>(IconThemeData{scheme.onSurfaceVariant, kBarIconSize, {}, {}}, r);
  }

  // The title box takes the title at its own width and an unbounded height, centred.
  tk::Views parts;
  if (!row.empty()) parts.push_back(tk::LayoutId(NavigationToolbarLayout::kLeading, row.front()));
  if (titleView) {
    auto box = tk::mk<tk::Align>(tk::Alignment::center(), titleView);
    box->widthFactor = 1;
    box->heightFactor = 1;
    parts.push_back(tk::LayoutId(NavigationToolbarLayout::kMiddle, box));
  }
  if (actionRow) parts.push_back(tk::LayoutId(NavigationToolbarLayout::kTrailing, actionRow));
  const bool rtl = tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl;
  tk::ViewPtr toolbar = tk::mk<tk::CustomMultiChildLayout>(std::make_shared<NavigationToolbarLayout>(centerTitle, spacing, rtl), parts);

  auto text = tk::mk<tk::DefaultTextStyle>(
      [&] {
        tk::TextStyle s = AppTextStyles::of(ctx, AppTextStyle::subheadline);
        s.color = scheme.onSurface;
        return s;
      }(),
      tk::mk<IconThemeScope>(IconThemeData{scheme.onSurface, kBarIconSize, {}, {}}, toolbar));
  tk::ViewPtr laidOut = tk::mk<tk::CustomSingleChildLayout>(std::make_shared<ToolbarLayout>(height), text);
  auto safe = tk::mk<tk::SafeArea>(tk::mk<tk::Align>(tk::Alignment::topCenter(), laidOut));
  safe->bottom = false;
  auto surface = tk::mk<Surface>(safe);
  SystemChrome::setSystemUIOverlayStyle(appBarOverlayStyleOn(scheme.surface) == BarOverlayStyle::darkContent
                                            ? SystemOverlayStyle::dark
                                            : SystemOverlayStyle::light);
  tk::SemanticsConfiguration container;
  container.explicitChildNodes = true;
  return tk::mk<tk::Semantics>(container, surface);
}

namespace {

// The bar's action button itself, pressing `data.onPressed`.
tk::ViewPtr barActionButton(tk::BuildContext& ctx, const IconButtonData& data, const tk::ViewPtr& icon) {
  const ColorScheme& scheme = BuildContextExtension::colorScheme(ctx);
  const bool glass = TonalButtonTheme::glassOf(ctx);  // glass buttons leave the selected fill to the glass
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
  const tk::Fn<void()> press = data.isLoading ? tk::Fn<void()>() : data.onPressed;
  // The bar's metrics: a 44 circle around a 24 icon, in the bar's icon colour unless selected.
  ButtonStyleValues look;
  look.fixedSize = tk::Size{kBarButtonExtent, kBarButtonExtent};
  look.padding = tk::EdgeInsets::all((kBarButtonExtent - kBarIconSize) / 2);
  look.iconSize = kBarIconSize;
  look.tapTargetSize = TapTargetSize::shrinkWrap;
  if (data.isSelected) {
    if (!glass) look.backgroundColor = scheme.primary;
    look.foregroundColor = scheme.onPrimary;
  } else {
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
  if (!data.menuItems || data.isLoading) return barActionButton(ctx, data, icon);
  // The menu opens from an anchor: it finds the navigator the menu goes on, measures the button
  // in that navigator's space and lets go of the button when it leaves.
  IconButtonData plain = data;
  plain.menuItems = {};
  auto items = data.menuItems;
  tk::ViewPtr glyph = icon;
  return tk::mk<PopupAnchor>(
      [plain, glyph](std::function<void()> open) -> tk::ViewPtr {
        IconButtonData d = plain;
        d.onPressed = tk::Fn<void()>(std::move(open));
        return tk::mk<tk::Builder>([d, glyph](tk::BuildContext& c) { return barActionButton(c, d, glyph); });
      },
      [items](tk::BuildContext& menuCtx) -> tk::ViewPtr {
        auto col = tk::mk<tk::Column>(items(menuCtx));
        col->mainAxisSize = tk::MainAxisSize::min;
        return col;
      },
      PopupPlacement::overAnchorEnd);
}

}  // namespace tessel
