/*
 * Builds the two dashboard cards of the proxy groups from the visible groups provider.
 * ProxyGroupsCard shows scrolling tiles, and on mobile hands over to ProxyGroupsSummaryCard, which
 * shows the number of groups and a stack of icons. Both share GroupsHeader and the texts of the
 * empty state, which depend on whether the core is connected. The group list is passed down by
 * value, while the pick and the delays are watched in small views of their own, so a new pick
 * rebuilds one line and not the card. Taps lead to the proxies page, for a tile with its group's
 * name.
 */
#include "verdane/views/dashboard/widgets/proxy_groups.h"

#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/fitted_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/emoji_text.h"
#include "tessel_ui/controls/tooltip.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/shapes/shapes.h"
#include "tessel_ui/theme/color_scheme.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/connection_stats.h"
#include "verdane/views/dashboard/widgets/glyphs.h"
#include "verdane/views/dashboard/widgets/pages.h"
#include "verdane/widgets/app_context.h"
#include "verdane/widgets/target_icon.h"

#include <algorithm>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using tessel::AppTextStyle;
namespace Styles = tessel::AppTextStyles;

// At scale 1 and spacing 8 the second column appears from a width of 352, that is 2 * 172 + 8. The
// spacing is not scaled here, just as the grid does not scale it.
int proxyGroupsColumns(double width, double scale, double spacing) {
  return width >= 172 * scale * 2 + spacing ? 2 : 1;
}

double proxyGroupsStackWidth(int groups, double size) {
  // Without this the formula would give 8 for no items.
  if (groups <= 0) return 0;
  // At most four icons and one more square for the rest. Six groups at size 40 make 5 squares: 5 *
  // 40 - 4 * 8 = 168. IconStack places its squares by the same overlap and limit, so a change here
  // has to be made there too.
  const int items = std::min(groups, 4) + (groups > 4 ? 1 : 0);
  return items * size - (items - 1) * 8;
}

namespace {
// Names of their own: the unity build puts this file beside other cards.
namespace groups_card {

// For names that come from the configuration and may hold emoji; plainLine serves the card's own
// words and numbers.
std::shared_ptr<tessel::EmojiText> emojiLine(const QString& text, const tk::TextStyle& style) {
  auto t = mk<tessel::EmojiText>(text);
  t->style = style;
  t->maxLines = 1;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

std::shared_ptr<tk::Text> plainLine(const QString& text, const tk::TextStyle& style) {
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

bool rtl(tk::BuildContext& ctx) { return tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl; }

// The two lines of the empty state; the second is empty with a running core.
std::pair<QString, QString> emptyTextsOf(const AppLocalizations& l, bool connected) {
  // Connected but without groups is a state of its own. Callers test the second text for emptiness
  // before they add a line for it.
  if (connected) return {l.nullTip(l.proxyGroup()), QString()};
  return {l.memoryCoreNotRunning(), l.proxyGroupsAfterStart()};
}

// The icon size and the text role of the summary's figure, chosen together so that the number and
// the stack stay in proportion.
struct FigureMetrics {
  double iconSize;
  AppTextStyle style;
};

FigureMetrics figureMetricsOf(DashboardDensity density) {
  if (density == DashboardDensity::compact) return {34, AppTextStyle::largeTitle};
  return {40, AppTextStyle::display};
}

// The shape of the icon squares with the card-coloured ring outside their edge, when one is asked for.
tk::ShapeBorderPtr squareShape(double radius, std::optional<tk::Color> ring) {
  auto shape = tessel::AppShape::all(radius);
  if (!ring) return shape;
  tk::BorderSide side;
  side.color = *ring;
  side.width = 3;
  // The whole width of 3 lies outside: a square of 40 is painted 46 wide but still takes 40 in the
  // layout. A parent that clips would cut the ring off.
  side.strokeAlign = 1;
  return shape->withSide(side);
}

// The square tile of a group's icon: the inset fill, the icon at 70 % of the side.
class GroupIcon : public tk::StatelessView {
 public:
  // `ringColor` is empty for a tile in the list and set in the stack, where neighbours overlap.
  GroupIcon(Group group, double size, double radius, std::optional<tk::Color> ringColor)
      : group(std::move(group)), size(size), radius(radius), ringColor(ringColor) {}
  Group group;
  double size, radius;
  std::optional<tk::Color> ringColor;
  ViewPtr build(tk::BuildContext& ctx) const override {
    tessel::IconThemeData icons;
    // 70 % for the icon and 15 % padding on both sides fill the square exactly: at 40 that is 28
    // and twice 6. Changing one share means changing the other.
    icons.size = size * 0.7;
    icons.color = schemeOf(ctx).onSurfaceVariant;
    auto icon = mk<tessel::IconThemeScope>(icons, mk<widgets::CommonTargetIcon>(group.icon, mk<widgets::GroupMonogram>(group.name)));
    // The picture is clipped to the shape, the ring is not: it lies outside the edge.
    auto clip = mk<tk::ClipView>(tk::ClipShape::path, mk<tk::Padding>(tk::EdgeInsets::all(size * 0.15), mk<tk::Center>(icon)));
    // The clipper is called after build, so it gets its own copy of the radius and does not hold
    // on to this view.
    const double r = radius;
    clip->clipper = [r](tk::Size s) { return tessel::AppShape::all(r)->outerPath(tk::Rect::fromLTWH(0, 0, s.width, s.height)); };
    tk::ShapeDecoration d;
    d.color = DashboardColors::of(ctx).inset;
    // The same radius as the clipper, so the picture's corners follow those of the fill.
    d.shape = squareShape(radius, ringColor);
    return mk<tk::SizedBox>(size, size, mk<tk::ShapeDecoratedBox>(d, clip));
  }
};

// A group's pick in force, "—" without one.
class SelectedName : public tk::ConsumerView {
 public:
  explicit SelectedName(Group group) : group(std::move(group)) {}
  Group group;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const std::optional<QString> pick = ref.watch(selectedProxyNameProvider(group.name));
    // An empty pick is treated like a missing one, so the line does not collapse to nothing.
    const QString text = pick && !pick->isEmpty() ? *pick : QStringLiteral("—");
    return emojiLine(text, DashboardText::label(ctx));
  }
};

// One group as a pressable block: its icon, then its name above its pick.
class GroupTile : public tk::StatelessView {
 public:
  // The size of the icon comes from the outside because it depends on the tile's height, which
  // this view does not know.
  GroupTile(Group group, double iconSize, tk::Fn<void()> onTap) : group(std::move(group)), iconSize(iconSize), onTap(std::move(onTap)) {}
  Group group;
  double iconSize;
  tk::Fn<void()> onTap;
  ViewPtr build(tk::BuildContext& ctx) const override {
    auto texts = mk<tk::Column>(tk::Views{emojiLine(group.name, DashboardText::mobileCardTitle(ctx)), mk<SelectedName>(group)});
    texts->mainAxisAlignment = tk::MainAxisAlignment::center;
    texts->crossAxisAlignment = tk::CrossAxisAlignment::start;
    texts->mainAxisSize = tk::MainAxisSize::min;
    // The monogram repeats the name: a reader hears the name and the pick only.
    auto row = mk<tk::Row>(tk::Views{tk::ExcludeSemantics(mk<GroupIcon>(group, iconSize, 10, std::nullopt)), tk::Expanded(texts)});
    row->spacing = 12;
    auto block = mk<DashboardBlock>(row);
    block->radius = 20;
    // The insets name physical sides, so they are swapped by hand for right-to-left text: 10
    // beside the icon, 14 beside the text. The 10 equals the space above and below an icon that is
    // 20 smaller than its tile.
    block->padding = rtl(ctx) ? tk::EdgeInsets{14, 0, 10, 0} : tk::EdgeInsets{10, 0, 14, 0};
    block->onTap = onTap;
    // Named after the group alone; the pick is left to its own text.
    block->semanticLabel = group.name;
    return block;
  }
};

// The tiles in one or two columns, scrolling; faded out at the bottom when they do not all fit.
class GroupTiles : public tk::StatelessView {
 public:
  // The fields are filled in by ProxyGroupsCard after construction and before the view is built;
  // the defaults are the regular density at scale 1.
  QList<Group> groups;
  int columns = 1;
  double tileHeight = 60, spacing = 8, iconSize = 40, bottomPadding = 0;
  ViewPtr build(tk::BuildContext&) const override {
    // Copied out of the view, because the layout and item callbacks run later than this function.
    const QList<Group> gs = groups;
    // Guards the division in the row count against a column count of 0.
    const int cols = std::max(columns, 1);
    const double tile = tileHeight, gap = spacing, icon = iconSize, bottom = bottomPadding;
    return mk<tk::LayoutBuilder>([gs, cols, tile, gap, icon, bottom](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
      // Rounded up, so a last row that is only partly filled counts: 5 groups in 2 columns give (5
      // + 1) / 2 = 3 rows.
      const int rows = int((gs.size() + cols - 1) / cols);
      tk::SliverChildBuilderDelegate d;
      d.childCount = int(gs.size());
      d.builder = [gs, icon](tk::BuildContext& item, int i) -> ViewPtr {
        const Group& g = gs[qsizetype(i)];
        // The page is opened from the item's own context, and the name is copied so the handler
        // does not refer to the list.
        tk::BuildContext* where = &item;
        const QString name = g.name;
        return mk<GroupTile>(g, icon, tk::Fn<void()>([where, name] { (void)showProxiesPage(*where, name); }));
      };
      auto grid = mk<tk::SliverGrid>(d);
      grid->crossAxisCount = cols;
      grid->mainAxisSpacing = grid->crossAxisSpacing = gap;
      grid->mainAxisExtent = tile;
      // The bottom space is part of the scrolled content, so tiles can pass through it and the
      // last one still comes to rest above it.
      ViewPtr scroll = mk<tk::CustomScrollView>(tk::Views{mk<tk::SliverPadding>(tk::EdgeInsets{0, 0, 0, bottom}, grid)});
      // Three rows of 60 with gaps of 8 and 16 at the bottom need 180 + 16 + 16 = 212. It has to
      // add up the same parts the grid and its padding use, or the fade would appear at the wrong
      // height.
      const double needed = rows * tile + std::max(rows - 1, 0) * gap + bottom;
      // An unbounded height holds all the tiles, so there is nothing to fade.
      if (std::isfinite(bc.maxHeight) && needed > bc.maxHeight) return mk<DashboardFadeOut>(scroll);
      return scroll;
    });
  }
};

// The warn chip of the groups whose pick failed its last delay test; nothing while none did.
class TimeoutChip : public tk::ConsumerView {
 public:
  // Watches the delays apart from the header, so a finished test rebuilds the chip alone.
  explicit TimeoutChip(QList<Group> groups) : groups(std::move(groups)) {}
  QList<Group> groups;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    int count = 0;
    for (const Group& g : groups) {
      // Looked up by name and test address together. The loop does not stop at the first failure,
      // so that each group's delay is watched and the count is complete.
      const std::optional<int64_t> d = ref.watch(delayProvider(DelayKey{g.name, g.testUrl}));
      // No result yet is not a failure: with -1, none and 85 the count is 1.
      if (d && *d < 0) ++count;
    }
    // An empty box, since the header adds this view without knowing the count.
    if (count == 0) return mk<tk::SizedBox>(0, 0);
    return mk<DashboardChip>(dashboardL10n(ctx).groupTimeoutCount(count), DashboardChipTone::warn);
  }
};

// The card's header: the title with the count and time-out chips, the way to the proxies page.
class GroupsHeader : public tk::StatelessView {
 public:
  // `showCount` is off in the summary, whose figure already states the number.
  GroupsHeader(QList<Group> groups, bool showCount) : groups(std::move(groups)), showCount(showCount) {}
  QList<Group> groups;
  bool showCount;
  ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations& l = dashboardL10n(ctx);
    const bool mobile = DashboardDensityScope::of(ctx) == DashboardDensity::mobile;
    const int n = int(groups.size());
    auto header = mk<DashboardCardHeader>(DashboardGlyphs::linkedNodes(), l.proxyGroup());
    if (showCount && n > 0)
      header->extras.push_back(mk<tessel::Tooltip>(l.groupCount(n), mk<DashboardChip>(QString::number(n), DashboardChipTone::idle)));
    header->extras.push_back(mk<TimeoutChip>(groups));
    if (!mobile) {
      tk::BuildContext* where = &ctx;
      tk::Fn<void()> open;
      // Without groups the handler stays empty, so the button has no page to open.
      if (n > 0) open = tk::Fn<void()>([where] { (void)showProxiesPage(*where); });
      // Moves the button 8 towards the card's end edge, which is the left one in right-to-left
      // text.
      header->trailing = {tk::Transform::translate({rtl(ctx) ? -8.0 : 8.0, 0},
                                                   mk<DashboardIconButton>(DashboardGlyphs::openChevron(), l.proxyGroup(), open))};
    }
    // The same condition under which the summary card takes a tap, so the chevron does not promise
    // a page that will not open.
    header->chevron = mobile && n > 0;
    return header;
  }
};

// The badge and texts of a card without groups, centred.
class GroupsEmpty : public tk::ConsumerView {
 public:
  // `scaleDown` is for the tile card, where the height is given and the content may have to
  // shrink; the mobile summary grows with its content and passes false.
  explicit GroupsEmpty(bool scaleDown) : scaleDown(scaleDown) {}
  bool scaleDown;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    // Watched, so the texts change as soon as the core connects or stops.
    const bool connected = ref.watch(coreStatusProvider) == CoreStatus::connected;
    const auto [first, second] = emptyTextsOf(dashboardL10n(ctx), connected);
    const auto& scheme = schemeOf(ctx);
    auto glyph = mk<tessel::GlyphIcon>(DashboardGlyphs::linkedNodes());
    glyph->size = 26;
    glyph->color = scheme.onSurfaceVariant;
    auto badge = mk<tessel::ShapeBadge>(tessel::MaterialShapes::cookie9Sided(), DashboardColors::of(ctx).block, 64);
    badge->child = glyph;
    auto title = mk<tk::Text>(first, Styles::of(ctx, AppTextStyle::subheadline, true));
    title->textAlign = tk::TextAlign::center;
    tk::Views items{badge, mk<tk::SizedBox>(-1, 6), title};
    if (!second.isEmpty()) {
      tk::TextStyle note = Styles::of(ctx, AppTextStyle::footnote);
      note.color = scheme.onSurfaceVariant;
      auto t = mk<tk::Text>(second, note);
      t->textAlign = tk::TextAlign::center;
      items.push_back(t);
    }
    auto col = mk<tk::Column>(items);
    col->spacing = 6;
    col->mainAxisSize = tk::MainAxisSize::min;
    col->crossAxisAlignment = tk::CrossAxisAlignment::center;
    // The width is capped inside the fitted box, so long texts wrap at 260 first and the finished
    // block is scaled as a whole. Without the cap they could run out into one long line and be
    // shrunk to fit it.
    ViewPtr body = mk<tk::ConstrainedBox>(tk::BoxConstraints(0, 260, 0, tk::kInfinity), col);
    if (scaleDown) body = mk<tk::FittedBox>(tk::BoxFit::scaleDown, body);
    return mk<tk::Padding>(tk::EdgeInsets{24, 0, 24, 24}, mk<tk::Center>(body));
  }
};

// The empty state of the summary, start-aligned on two lines.
class GroupsEmptySummary : public tk::ConsumerView {
 public:
  // Uses the same texts as the centred form but cuts them to one line each, because this card has
  // a fixed height and shares it with the header.
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const bool connected = ref.watch(coreStatusProvider) == CoreStatus::connected;
    const auto [first, second] = emptyTextsOf(dashboardL10n(ctx), connected);
    tk::Views items{plainLine(first, DashboardText::mobileCardTitle(ctx))};
    if (!second.isEmpty()) items.push_back(plainLine(second, DashboardText::label(ctx)));
    auto col = mk<tk::Column>(items);
    col->mainAxisSize = tk::MainAxisSize::min;
    col->crossAxisAlignment = tk::CrossAxisAlignment::start;
    return col;
  }
};

// The first icons overlapping by 8, separated by rings in the card's colour, and "+n" for the rest.
class IconStack : public tk::StatelessView {
 public:
  IconStack(QList<Group> groups, double size, tk::Color ringColor) : groups(std::move(groups)), size(size), ringColor(ringColor) {}
  QList<Group> groups;
  double size;
  tk::Color ringColor;
  ViewPtr build(tk::BuildContext& ctx) const override {
    // Compared as qsizetype, the list's own size type, and narrowed only once the value is 4 or
    // less.
    const int shown = int(std::min<qsizetype>(groups.size(), 4));
    const int extra = int(groups.size()) - shown;
    const bool backwards = rtl(ctx);
    const double width = proxyGroupsStackWidth(int(groups.size()), size);
    // Places a square by its slot. At size 40 the slots start at 0, 32, 64, 96 and 128, the last
    // being the one for the rest. In right-to-left text the same distance is measured from the
    // right, so the first group stays at the reading start.
    auto at = [&](int i, ViewPtr child) {
      const double x = i * (size - 8);
      tk::PositionedArgs a;
      a.top = 0;
      if (backwards) a.right = x;
      else a.left = x;
      return tk::Positioned(a, std::move(child));
    };
    tk::Views items;
    // Added in order, so a later square lies above the one before and its ring cuts into that
    // neighbour.
    for (int i = 0; i < shown; ++i) items.push_back(at(i, mk<GroupIcon>(groups[i], size, 14, ringColor)));
    // Seven groups show four icons and "+3". The label takes the slot after the last icon, the one
    // proxyGroupsStackWidth adds for more than four groups.
    if (extra >= 1) {
      tk::TextStyle style = tessel::TextStyleExtension::toTabular(Styles::of(ctx, AppTextStyle::caption1, true));
      style.color = schemeOf(ctx).onSurfaceVariant;
      auto label = mk<tk::Text>(QStringLiteral("+") + QString::number(extra), style);
      label->maxLines = 1;
      label->softWrap = false;
      tk::ShapeDecoration d;
      d.color = DashboardColors::of(ctx).block;
      // Radius and ring are those of the icons, so the label reads as one more square of the
      // stack.
      d.shape = squareShape(14, ringColor);
      items.push_back(at(shown, mk<tk::SizedBox>(size, size, mk<tk::ShapeDecoratedBox>(d, mk<tk::Center>(label)))));
    }
    auto stack = mk<tk::Stack>(items);
    stack->clip = tk::Clip::none;  // the rings lie outside the squares
    return mk<tk::SizedBox>(width, size, stack);
  }
};

// The summary's figure: the number of groups, then the icon stack taking half the row at most.
class GroupsFigure : public tk::StatelessView {
 public:
  GroupsFigure(QList<Group> groups, FigureMetrics metrics) : groups(std::move(groups)), metrics(metrics) {}
  QList<Group> groups;
  FigureMetrics metrics;
  ViewPtr build(tk::BuildContext& ctx) const override {
    const AppLocalizations& l = dashboardL10n(ctx);
    auto count = plainLine(QString::number(groups.size()), DashboardText::figure(ctx, Styles::of(ctx, metrics.style)));
    auto unit = plainLine(QStringLiteral(" ") + l.groupCountUnit(), DashboardText::unit(ctx, Styles::of(ctx, AppTextStyle::subheadline)));
    // Only the unit is flexible: in a narrow card the word is cut and the number stays whole.
    auto lead = mk<tk::Row>(tk::Views{count, tk::Flexible(unit)});
    lead->crossAxisAlignment = tk::CrossAxisAlignment::baseline;
    lead->mainAxisSize = tk::MainAxisSize::min;
    // The ring takes the card's own colour, so it looks like a gap between the icons and not like
    // a border.
    auto row = mk<DashboardCappedRow>(lead, mk<IconStack>(groups, metrics.iconSize, DashboardColors::of(ctx).card));
    row->maxTrailFraction = 0.5;
    row->gap = 8;
    return row;
  }
};

}  // namespace groups_card
}  // namespace

// The mobile form is as tall as its content, with fixed gaps. The others fill the height they are
// given and centre the figure between two spacers, which only works with the full-size column set
// below.
ViewPtr ProxyGroupsSummaryCard::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const AppLocalizations& l = dashboardL10n(ctx);
  const DashboardDensity density = DashboardDensityScope::of(ctx);
  const QList<Group> groups = ref.watch(visibleGroupsStateProvider).value;
  const bool mobile = density == DashboardDensity::mobile;
  tk::Views items{mk<groups_card::GroupsHeader>(groups, false)};
  if (mobile) {
    items.push_back(mk<tk::SizedBox>(-1, 12));
    // The centred empty state has room on mobile; the other densities use the two-line form.
    if (groups.isEmpty()) items.push_back(mk<tk::Padding>(tk::EdgeInsets::symmetric(0, 12), mk<groups_card::GroupsEmpty>(false)));
    else items.push_back(mk<groups_card::GroupsFigure>(groups, groups_card::figureMetricsOf(density)));
  } else {
    items.push_back(tk::Spacer());
    if (groups.isEmpty()) items.push_back(mk<groups_card::GroupsEmptySummary>());
    else items.push_back(mk<groups_card::GroupsFigure>(groups, groups_card::figureMetricsOf(density)));
    items.push_back(tk::Spacer());
  }
  auto col = mk<tk::Column>(items);
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = mobile ? tk::MainAxisSize::min : tk::MainAxisSize::max;
  auto card = mk<DashboardCard>(col);
  card->semanticLabel = l.proxyGroup();
  // On mobile the header has no button, so the card itself opens the page, and only when there are
  // groups to show.
  if (mobile && !groups.isEmpty()) {
    tk::BuildContext* where = &ctx;
    card->onTap = tk::Fn<void()>([where] { (void)showProxiesPage(*where); });
  }
  return card;
}

ViewPtr ProxyGroupsCard::build(tk::BuildContext& ctx, tk::WatchRef& ref) const {
  const DashboardDensity density = DashboardDensityScope::of(ctx);
  // Decided before the groups are watched: on mobile the summary card does its own watching.
  if (density == DashboardDensity::mobile) return mk<ProxyGroupsSummaryCard>();
  const double scale = DashboardDensityScope::scaleOf(ctx);
  const QList<Group> groups = ref.watch(visibleGroupsStateProvider).value;
  const bool compact = density == DashboardDensity::compact;
  const tk::EdgeInsets full = dashboardCardPadding(density);
  tk::EdgeInsets padding = full;
  // The bottom padding moves from the card into the scrolled content, so the tiles run down to the
  // card's edge instead of stopping short of it. The empty state brings a bottom padding of its
  // own.
  padding.bottom = 0;
  const double tileHeight = (compact ? 52 : 60) * scale;
  const double spacing = compact ? 6 : 8;
  // Puts the first tile at the height where the connections card's table begins, so the two line
  // up side by side. The header counts as 24 times the scale: a table top of 52 with a top padding
  // of 16 at scale 1 leaves a gap of 12.
  const double gap = connectionsTableTop(density, scale) - padding.top - 24 * scale;
  // Captured by value, since the callback runs during layout, after build has returned.
  auto body = mk<tk::LayoutBuilder>([=](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    tk::Views items{mk<groups_card::GroupsHeader>(groups, true)};
    if (groups.isEmpty()) {
      items.push_back(tk::Expanded(mk<groups_card::GroupsEmpty>(true)));
    } else {
      auto tiles = mk<groups_card::GroupTiles>();
      tiles->groups = groups;
      // The width is the one inside the card's padding, which is known only here; resizing the
      // card can therefore change the columns without a new build of the card.
      tiles->columns = proxyGroupsColumns(bc.maxWidth, scale, spacing);
      tiles->tileHeight = tileHeight;
      tiles->spacing = spacing;
      // Leaves 10 above and below the icon at any scale: a tile of 60 gets 40, a compact one of 52
      // gets 32.
      tiles->iconSize = tileHeight - 20;
      tiles->bottomPadding = full.bottom;
      // The difference can turn negative when the padding and header reach below the table's top;
      // the tiles then follow the header directly.
      items.push_back(mk<tk::SizedBox>(-1, std::max(gap, 0.0)));
      // Bounds the height of the list, which it needs for scrolling and for deciding on the fade.
      items.push_back(tk::Expanded(tiles));
    }
    auto col = mk<tk::Column>(items);
    col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    return col;
  });
  auto card = mk<DashboardCard>(body);
  card->padding = padding;
  card->semanticLabel = dashboardL10n(ctx).proxyGroup();
  return card;
}

}  // namespace ks::views
