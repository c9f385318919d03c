/*
 * Builds the sections of a list: a header with title and actions, items that are told their place
 * in the group, and a caption below. generateSection puts ready-made items into a column, while
 * generateSliverSection asks a builder for them by index and returns a sliver for a custom scroll
 * view. Both take headers and footers from the same helpers. The header gives up padding for the
 * height its controls add, so a title sits alike with or without them.
 */
#include "tessel_ui/controls/list_header.h"

#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/default_text_style.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/selectable_text.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/text.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/decoration_list_item.h"
#include "tessel_ui/controls/tonal_button.h"
#include "tessel_ui/controls/list.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"

#include <algorithm>

namespace tessel {

namespace {
bool isRtl(tk::BuildContext& ctx) { return tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl; }
}  // namespace

namespace {

// One action as an icon button of the tonal theme around it: its glyph (a spinner while loading,
// when it cannot be pressed), its tooltip and selected fill.
tk::ViewPtr actionButton(const IconButtonData& d) {
  tk::ViewPtr content;
  // Loading wins over the glyph, so the spinner takes its place until the action is done.
  if (d.isLoading) {
    auto spinner = tk::mk<ActivityIndicator>();
    spinner->size = 20;
    content = spinner;
  } else if (d.glyph) {
    content = tk::mk<GlyphIcon>(d.glyph);
  } else {
    // An action with neither spinner nor glyph still gets a content element, an empty one.
    content = tk::SizedBox::shrink();
  }
  auto button = tk::mk<IconButton>(content, d.isLoading ? tk::Fn<void()>() : d.onPressed);
  button->selected = d.isSelected;
  if (d.tooltip) button->tooltip = *d.tooltip;
  return button;
}

}  // namespace

// The first two actions form one group and the others follow as single buttons, so three give a
// pair and a single. One action alone gets no group.
tk::ViewPtr listHeaderActions(tk::BuildContext& ctx, const std::vector<IconButtonData>& actions, TonalButtonSize size) {
  tk::Views buttons;
  size_t from = 0;
  if (actions.size() >= 2) {
    buttons.push_back(tk::mk<TonalButtonGroup>(size, tk::Views{actionButton(actions[0]), actionButton(actions[1])}));
    from = 2;
  }
  for (size_t i = from; i < actions.size(); ++i) {
    auto press = tk::mk<ElasticPress>(actionButton(actions[i]));
    // The press effect follows the button inside: off while loading or without a callback.
    press->enabled = !actions[i].isLoading && actions[i].onPressed;
    buttons.push_back(press);
  }
  auto row = tk::mk<tk::Row>(std::move(buttons));
  row->spacing = 4;
  row->mainAxisSize = tk::MainAxisSize::min;
  // Glass where an enclosing tonal theme asks for it.
  auto theme = tk::mk<TonalButtonTheme>(size, row);
  // ctx lies above the theme made here, so this reads the enclosing theme's setting and passes it
  // on to the buttons.
  theme->glass = TonalButtonTheme::glassOf(ctx);
  return theme;
}

tk::ViewPtr ListHeader::build(tk::BuildContext& ctx) const {
  const ColorScheme& s = *Theme::of(ctx)->colorScheme();
  const ListTextScale scale = ListTextScope::of(ctx);
  tk::TextStyle style = AppTextStyles::of(ctx, rolesOf(scale).header, true);
  style.color = s.onSurfaceVariant;
  auto text = tk::mk<tk::Text>(title, style);
  text->maxLines = 2;
  text->overflow = tk::TextOverflow::ellipsis;
  tk::ViewPtr titleBlock = text;
  if (subtitle) {
    auto sub = tk::mk<tk::Text>(*subtitle, BuildContextExtension::listCaptionStyle(ctx));
    auto col = tk::mk<tk::Column>(tk::Views{text, tk::mk<tk::SizedBox>(-1, 2), sub});
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    col->mainAxisSize = tk::MainAxisSize::min;
    titleBlock = col;
  }
  const bool controls = !actions.empty() || trailing;
  // The title takes the width left over, which pushes the controls to the far end and makes a long
  // title wrap or shorten instead of pushing them out.
  tk::Views parts{tk::Expanded(titleBlock)};
  if (trailing) parts.push_back(trailing);
  if (!actions.empty()) parts.push_back(listHeaderActions(ctx, actions, actionSize));
  if (isRtl(ctx)) std::reverse(parts.begin(), parts.end());  // rows lay out left to right
  auto row = tk::mk<tk::Row>(std::move(parts));
  row->spacing = 12;
  row->crossAxisAlignment = tk::CrossAxisAlignment::center;
  const tk::EdgeInsets in = ContextMetrics::listHeaderPaddingOf(ctx);
  const double lineHeight = MeasureScope::of(ctx).textHeight(rolesOf(scale).header);
  // Half of what controls 36 high add to a one-line title. With a line of 20 the shift is 8: the
  // centred title moves down by 8 in the row, and the top padding shrinks by 8 to make up for it.
  // A header with a subtitle is not shifted.
  const double shift = controls && !subtitle ? (36 - lineHeight) / 2 : 0;
  tk::EdgeInsets p = in;
  p.top = atTop ? 0 : std::max(in.top - shift, 0.0);
  // Beside controls at least 6 stays free below: a padding of 10 with a shift of 8 gives 6, not 2.
  p.bottom = controls ? std::max(in.bottom - shift, 6.0) : in.bottom;
  tk::ViewPtr body = row;
  // Holds the row at 36 even when the trailing element is lower, as the shift above counts on that
  // height.
  if (controls) body = tk::mk<tk::ConstrainedBox>(tk::BoxConstraints{0, tk::kInfinity, 36, tk::kInfinity}, row);
  tk::SemanticsConfiguration c;
  // Lets assistive technology announce the row as a heading.
  c.isHeader = true;
  return tk::mk<tk::Semantics>(c, tk::mk<tk::Padding>(p, body));
}

tk::ViewPtr ListFooter::build(tk::BuildContext& ctx) const {
  const ListInsets insets = listInsetsOf(ctx);
  const double scale = ContextMetrics::adaptiveScaleOf(ctx);
  const tk::TextStyle style = BuildContextExtension::listCaptionStyle(ctx);
  // Inside a selection area the caption is selected with the rows; elsewhere it is plain text.
  auto scoped = tk::mk<tk::DefaultTextStyle>(tk::DefaultTextStyle::of(ctx).style.merge(style), tk::mk<tk::SelectableText>(text));
  scoped->textAlign = tk::TextAlign::start;
  tk::ViewPtr t = scoped;
  // The adaptive scale may shrink the caption's insets but not enlarge them: 1.2 counts as 1,
  // while 0.9 turns the overhang of 18.67 into about 16.8.
  const double shrink = std::min(scale, 1.0);
  // Inset like the section's title, so the caption lines up under it.
  const double side = insets.item * shrink;
  // No padding below, as the room there is governed by the overhang, which is 0 for the last
  // section.
  auto padded = tk::mk<tk::Padding>(tk::EdgeInsets{side, 6.5 * shrink, side, 0}, t);
  // The next section's room above its title takes the caption's room below.
  return tk::mk<HangingBottom>(last ? 0.0 : 18.67 * shrink, padded);
}

tk::ViewPtr generateGroup(tk::Views items) {
  tk::Views placed;
  const int n = int(items.size());
  // Each entry counts towards the positions, so leave an unwanted item out of the list. An empty
  // box passed as the last entry would take the rounded bottom corners from the visible row above
  // it.
  for (int i = 0; i < n; ++i) placed.push_back(tk::mk<ItemPositionProvider>(itemPositionOf(i, n), items[size_t(i)]));
  auto column = tk::mk<tk::Column>(placed);
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

namespace {
// The title must be present, since it is read without a test; both callers check it first.
tk::ViewPtr headerOf(const std::optional<QString>& title, bool atTop) {
  auto header = tk::mk<ListHeader>(*title);
  header->atTop = atTop;
  return header;
}
tk::ViewPtr footerOf(const QString& text, bool last) {
  auto f = tk::mk<ListFooter>(text);
  f->last = last;
  return f;
}
}  // namespace

tk::ViewPtr generateSection(tk::Views items, std::optional<QString> title, bool atTop, std::optional<QString> footer, bool last) {
  tk::Views parts;
  // Read before the items are moved into the group. A section without items shows neither title,
  // gap nor footer, only an empty column.
  const bool any = !items.empty();
  if (any && title) parts.push_back(headerOf(title, atTop));
  else if (any && !atTop) parts.push_back(tk::mk<ListSectionGap>());
  parts.push_back(generateGroup(std::move(items)));
  if (any && footer) parts.push_back(footerOf(*footer, last));
  auto column = tk::mk<tk::Column>(parts);
  column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  column->mainAxisSize = tk::MainAxisSize::min;
  return column;
}

tk::ViewPtr generateSliverSection(std::function<tk::ViewPtr(tk::BuildContext&, int)> builder, int count,
                                  std::optional<QString> title, bool atTop, std::optional<QString> footer, bool last,
                                  std::function<std::optional<int>(const tk::KeyPtr&)> findItemIndex) {
  // The result goes among slivers, so even an empty section has to be one, hence the adapter
  // around the empty box.
  if (count <= 0) return tk::mk<tk::SliverToBoxAdapter>(tk::SizedBox::shrink());
  tk::Views parts;
  // Unlike generateSection, no gap replaces a missing title, so atTop matters only together with a
  // title.
  if (title) parts.push_back(tk::mk<tk::SliverToBoxAdapter>(headerOf(title, atTop)));
  TesselListConfig config;
  config.itemCount = count;
  config.estimatedExtent = 64;
  // Taken before findItemIndex is moved into the configuration further down.
  const bool keyed = bool(findItemIndex);
  // The count is captured by value, so the rounded last row is the one at `count` - 1 as given
  // here; a changed count needs a newly built section.
  config.itemBuilder = [builder = std::move(builder), count, keyed](tk::BuildContext& ctx, int i) -> tk::ViewPtr {
    tk::ViewPtr item = builder(ctx, i);
    auto placed = tk::mk<ItemPositionProvider>(itemPositionOf(i, count), item);
    // The provider, not the item, is the list's direct child. It takes over the item's key so that
    // a child can be matched by the key findItemIndex knows.
    if (keyed && item) placed->key = item->key;
    return placed;
  };
  config.findItemIndex = std::move(findItemIndex);
  parts.push_back(tk::mk<SliverTesselList>(std::move(config)));
  if (footer) parts.push_back(tk::mk<tk::SliverToBoxAdapter>(footerOf(*footer, last)));
  // Grouped into one sliver, so the caller places title, rows and caption as a single child of its
  // scroll view.
  return tk::mk<tk::SliverMainAxisGroup>(std::move(parts));
}

tk::EdgeInsets listPageInsets(tk::BuildContext& ctx, double top, double bottom) {
  // The same page inset serves left and right, so the result does not depend on the text
  // direction.
  const ListInsets insets = BuildContextExtension::listInsets(ctx);
  return {insets.page, top, insets.page, bottom};
}

}  // namespace tessel
