/*
 * Builds three forms of the home navigation from the same parts: a list of destinations, the
 * selected index and a selection callback. Each build method passes these to destinationViews,
 * which makes one button per entry through destination, and then lays the buttons out in its own
 * frame and adds the system padding. Nothing is kept between builds: a tap reports an index
 * through the callback, and the highlight follows whatever selected holds at the next build.
 */
#include "verdane/ui/home_navigation.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/icons/glyph_icon.h"
#include "tessel_ui/press_region.h"
#include "tessel_ui/shape.h"
#include "tessel_ui/surface.h"
#include "tessel_ui/text_style.h"
#include "tessel_ui/theme.h"

namespace ks::ui {

namespace {

// Stacked puts the label under the glyph in the caption style; beside puts it after the glyph in
// the subheadline style.
enum class Layout { stacked, beside };

// One destination: its glyph on the selection pill and its label, as one button.
tk::ViewPtr destination(tk::BuildContext& ctx, const NavigationDestination& d, bool selected, Layout layout,
                        std::function<void()> onTap) {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  const tk::Color iconColor = selected ? scheme->onSecondaryContainer : scheme->onSurfaceVariant;
  tk::ViewPtr icon;
  if (d.glyph) {
    auto g = tk::mk<tessel::GlyphIcon>(d.glyph);
    g->color = iconColor;
    g->size = 24;
    g->fill = selected ? 1.0 : 0.0;
    icon = g;
  } else {
    // A destination without a glyph keeps an empty box of the same size, so its label lines up
    // with the others.
    icon = tk::mk<tk::SizedBox>(24, 24);
  }
  tk::BoxDecoration pill;
  // Only the fill depends on selection; the 56 by 32 box is there either way, so selecting a
  // destination does not shift its label.
  if (selected) pill.color = scheme->secondaryContainer;
  pill.borderRadius = tk::BorderRadius::circular(16);
  auto indicator = tk::mk<tk::DecoratedBox>(pill, tk::mk<tk::SizedBox>(56, 32, tk::mk<tk::Center>(icon)));
  tk::TextStyle style = tessel::AppTextStyles::of(ctx, layout == Layout::stacked ? tessel::AppTextStyle::caption1
                                                                                  : tessel::AppTextStyle::subheadline,
                                                  selected);
  style.color = selected ? scheme->onSurface : scheme->onSurfaceVariant;
  auto text = tk::mk<tk::Text>(d.label, style);
  text->maxLines = 1;
  text->overflow = tk::TextOverflow::ellipsis;
  text->softWrap = false;
  tk::ViewPtr body;
  if (layout == Layout::stacked) {
    auto col = tk::mk<tk::Column>(tk::Views{indicator, tk::mk<tk::SizedBox>(0, 4), text});
    col->mainAxisSize = tk::MainAxisSize::min;
    body = tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(2, 6), col);
  } else {
    // The label takes the width left over and is cut with an ellipsis there. In the extended rail
    // that is 200 - 16 outer padding - 16 inner padding - 56 pill - 8 gap = 104.
    auto row = tk::mk<tk::Row>(tk::Views{indicator, tk::mk<tk::SizedBox>(8, 0), tk::Flexible(text)});
    body = tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(8, 4), row);
  }
  auto region = tk::mk<tessel::PressRegion>(tk::mk<tk::Center>(body));
  region->shape = tessel::AppShape::all(16);
  region->overlay = tessel::StateOverlay::all();
  region->onTap = [onTap] { onTap(); };
  region->excludeTapSemantics = true;
  tk::SemanticsConfiguration sem;
  sem.isButton = true;
  sem.isEnabled = true;
  sem.isSelected = selected;
  sem.inMutuallyExclusiveGroup = true;
  sem.label = d.label;
  sem.actions[tk::SemanticsAction::tap] = onTap;
  // The outer node carries the label, state and tap action, so the inner subtree is excluded;
  // otherwise the label could be announced twice.
  return tk::mk<tk::Semantics>(sem, tk::ExcludeSemantics(region));
}

tk::Views destinationViews(tk::BuildContext& ctx, const std::vector<NavigationDestination>& all, int selected,
                       const DestinationSelected& onSelect, Layout layout, bool flexible) {
  tk::Views out;
  for (int i = 0; i < int(all.size()); ++i) {
    auto select = onSelect;
    // The handler holds its own copies of the callback and index because it runs after this loop
    // has ended. An empty callback makes the tap do nothing.
    auto v = destination(ctx, all[i], i == selected, layout, [select, i] {
      if (select) select(i);
    });
    // Tight flex with equal factors gives equal shares: four destinations across 360 get 90 each.
    out.push_back(flexible ? tk::ViewPtr(tk::Flexible(v, 1, tk::FlexFit::tight)) : v);
  }
  return out;
}

}  // namespace

tk::ViewPtr NavigationDock::build(tk::BuildContext& ctx) const {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  const double bottom = tk::MediaQuery::of(ctx).padding.bottom;
  auto row = tk::mk<tk::Row>(destinationViews(ctx, this->destinations, selected, onSelect, Layout::stacked, false));
  row->mainAxisSize = tk::MainAxisSize::min;
  auto surface = tk::mk<tessel::Surface>(tk::mk<tk::Padding>(tk::EdgeInsets::symmetric(6, 2), row));
  surface->color = tessel::chromeSurfaceOf(*scheme);
  surface->shape = tessel::AppShape::all(30);
  surface->elevation = 6;
  surface->absorbsHits = true;
  // The margin grows with the system padding: a bottom padding of 34 lifts the dock by 46. The
  // header's kInset is a separate constant and does not follow changes to the sizes here.
  return tk::mk<tk::Padding>(tk::EdgeInsets::only(16, 0, 16, 12 + bottom), tk::mk<tk::Center>(surface));
}

tk::ViewPtr NavigationBar::build(tk::BuildContext& ctx) const {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  const double bottom = tk::MediaQuery::of(ctx).padding.bottom;
  auto row = tk::mk<tk::Row>(destinationViews(ctx, this->destinations, selected, onSelect, Layout::stacked, true));
  row->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::BoxDecoration box;
  box.color = scheme->surfaceContainer;
  // The padding lies inside the coloured box, so the colour runs on under the system inset while
  // the buttons keep kHeight: with an inset of 34 the bar is 98 high.
  return tk::mk<tk::DecoratedBox>(
      box, tk::mk<tk::Padding>(tk::EdgeInsets::only(0, 0, 0, bottom), tk::mk<tk::SizedBox>(-1, kHeight, row)));
}

tk::ViewPtr NavigationRail::build(tk::BuildContext& ctx) const {
  const auto scheme = tessel::Theme::of(ctx)->colorScheme();
  const tk::EdgeInsets pad = tk::MediaQuery::of(ctx).padding;
  tk::Views items = destinationViews(ctx, this->destinations, selected, onSelect,
                                 extended ? Layout::beside : Layout::stacked, false);
  tk::Views spaced;
  for (auto& v : items) {
    // Gaps go between items only, so three destinations give five views.
    if (!spaced.empty()) spaced.push_back(tk::mk<tk::SizedBox>(0, 8));
    spaced.push_back(extended ? tk::ViewPtr(v) : tk::ViewPtr(tk::mk<tk::SizedBox>(-1, 64, v)));
  }
  auto col = tk::mk<tk::Column>(std::move(spaced));
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  tk::BoxDecoration box;
  box.color = tessel::surfaceLevelColorOf(tessel::SurfaceLevel::page, *scheme);
  const double width = extended ? kExtendedWidth : kWidth;
  // The left inset is added to both the width and the padding, so the buttons keep their room:
  // with an inset of 20 the narrow rail is 108 wide, and 108 - 28 - 8 leaves the same 72 as
  // without one.
  return tk::mk<tk::DecoratedBox>(
      box, tk::mk<tk::SizedBox>(width + pad.left, -1,
                                tk::mk<tk::Padding>(tk::EdgeInsets::only(8 + pad.left, 24 + pad.top, 8, 16 + pad.bottom),
                                                    tk::mk<tk::Align>(tk::Alignment::topCenter(), col))));
}

}  // namespace ks::ui
