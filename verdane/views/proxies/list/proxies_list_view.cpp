#include "verdane/views/proxies/list/proxies_list_view.h"

#include "platform/runtime/runtime.h"
#include "platform/toolkit/scheduler/animation_controller.h"
#include "platform/toolkit/scheduler/curves.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/keyed_subtree.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/listenable_builder.h"
#include "platform/toolkit/widgets/localizations.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/page_storage.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/semantics.h"
#include "platform/toolkit/widgets/shape_decorated_box.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/widgets/sliver_lanes.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/stack.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/transform.h"
#include "tessel_ui/controls/button.h"
#include "tessel_ui/controls/scrollbar.h"
#include "tessel_ui/controls/sheet_scroll.h"
#include "tessel_ui/controls/unfold_motion.h"
#include "tessel_ui/overlays/null_status.h"
#include "tessel_ui/surfaces/card.h"
#include "tessel_ui/surfaces/elastic_press.h"
#include "tessel_ui/surfaces/icons/glyph_icon.h"
#include "tessel_ui/surfaces/loading.h"
#include "tessel_ui/surfaces/shape.h"
#include "tessel_ui/surfaces/surface.h"
#include "tessel_ui/theme/context.h"
#include "tessel_ui/theme/measure.h"
#include "tessel_ui/theme/scopes.h"
#include "tessel_ui/theme/text_style.h"
#include "tessel_ui/theme/theme.h"
#include "verdane/l10n/app_localizations.h"
#include "verdane/models/app/model_utils.h"
#include "verdane/models/app/record_query.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/action_proxy.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/view_proxies.h"
#include "verdane/views/proxies/cards/card.h"
#include "verdane/views/proxies/cards/proxy_glyphs.h"
#include "verdane/views/proxies/list/list_glyphs.h"
#include "verdane/views/proxies/list/unfold.h"
#include "verdane/widgets/card_grid.h"
#include "verdane/widgets/glyphs.h"
#include "verdane/widgets/target_icon.h"

#include <algorithm>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
namespace ctxx = tessel::BuildContextExtension;

int getProxiesColumns(ProxiesLayout layout, double laneWidth) {
  const int n = std::max(int(std::ceil(laneWidth / 250.0)), 2);
  switch (layout) {
    case ProxiesLayout::tight: return n + 1;
    case ProxiesLayout::loose: return n - 1;
    case ProxiesLayout::standard: break;
  }
  return n;
}

ProxiesListGeometry ProxiesListGeometry::of(double width, double spacing, double inset, bool mobile, ProxiesLayout layout) {
  ProxiesListGeometry g;
  g.spacing = spacing;
  g.inset = inset;
  const double usable = std::max(width - 2 * inset, 0.0);
  g.lanes = mobile ? 1 : widgets::getProfilesColumns(usable, 360, spacing);
  g.laneWidth = std::max((usable - (g.lanes - 1) * spacing) / g.lanes - 20, 0.0);
  g.columns = getProxiesColumns(layout, g.laneWidth);
  return g;
}

GroupOffsets::GroupOffsets(const QList<Group>& groups, const OrderedSet<QString>& unfold, int lanes, int columns,
                           double headerHeight, double rowExtent, double spacing) {
  std::vector<double> totals(size_t(std::max(lanes, 1)), 0.0);
  for (qsizetype i = 0; i < groups.size(); ++i) {
    const Group& g = groups[i];
    double& total = totals[size_t(i % qsizetype(totals.size()))];
    names_.append(g.name);
    offsets_.append(total);
    total += headerHeight + spacing;
    const int rows = int((g.all.size() + columns - 1) / std::max(columns, 1));
    if (unfold.contains(g.name) && rows > 0) total += rows * rowExtent + 2;
  }
}

double GroupOffsets::offsetOf(const QString& name) const {
  const qsizetype i = names_.indexOf(name);
  return i < 0 ? 0 : offsets_[i];
}

std::optional<double> scrollToMakeVisible(double x, double v, double a, double b) {
  if (a >= x && b <= x + v) return std::nullopt;
  if (b <= x) return a;
  if (a >= x + v) return b - v + 24;
  return std::abs(b - x) >= std::abs(x + v - a) ? b - v + 24 : a;
}

UnfoldPlan UnfoldPlan::of(int members, int columns, double rowExtent, double windowHeight) {
  UnfoldPlan p;
  p.rows = (members + columns - 1) / std::max(columns, 1);
  const int fit = rowExtent > 0 ? int(std::floor(std::min(double(p.rows), windowHeight / rowExtent))) : p.rows;
  p.visibleRows = std::min(p.rows, fit + 1);
  p.extent = p.visibleRows * rowExtent + (p.visibleRows == p.rows ? 2 : 0);
  return p;
}

double UnfoldPlan::dueOf(int row, double rowExtent) const {
  if (row < visibleRows) return extent > 0 ? std::max(0.0, 1 - (row + 1) * rowExtent / extent) : 0;
  return std::min(0.95, 0.6 + 0.1 * (row - visibleRows));
}

namespace {

// The level under `l`: the scope a card sits in to come out at `l`.
tessel::SurfaceLevel levelBelow(tessel::SurfaceLevel l) {
  switch (l) {
    case tessel::SurfaceLevel::inset: return tessel::SurfaceLevel::block;
    case tessel::SurfaceLevel::block: return tessel::SurfaceLevel::card;
    default: return tessel::SurfaceLevel::page;
  }
}

bool isRtl(tk::BuildContext& ctx) { return tk::WidgetsLocalizations::of(ctx).textDirection == tk::TextDirection::rtl; }

tk::TextStyle styleOf(tk::BuildContext& ctx, tessel::AppTextStyle s, bool emphasized, tk::Color color) {
  tk::TextStyle t = tessel::AppTextStyles::of(ctx, s, emphasized);
  t.color = color;
  return t;
}

ViewPtr oneLine(const QString& text, tk::TextStyle style) {
  auto t = mk<tk::Text>(text, style);
  t->maxLines = 1;
  t->softWrap = false;
  t->overflow = tk::TextOverflow::ellipsis;
  return t;
}

// The group's icon by the icon style, as high as the header row.
ViewPtr groupIcon(tk::BuildContext& ctx, const Group& group, ProxiesIconStyle style, double rowHeight) {
  const auto& s = ctxx::colorScheme(ctx);
  const double a = tessel::ContextMetrics::adaptiveScaleOf(ctx);
  auto icon = [&](double size, tk::Color color) -> ViewPtr {
    tessel::IconThemeData d;
    d.size = size;
    d.color = color;
    return mk<tessel::IconThemeScope>(d, mk<widgets::CommonTargetIcon>(group.icon, mk<widgets::GroupMonogram>(group.name)));
  };
  switch (style) {
    case ProxiesIconStyle::filled: {
      tk::ShapeDecoration d;
      d.color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), s);
      d.shape = tessel::AppShape::all(std::max(24 * a - 10, 0.0));
      auto tile = mk<tk::ShapeDecoratedBox>(
          d, mk<tk::Padding>(tk::EdgeInsets::all(6 * a), mk<tk::Center>(icon(std::max(rowHeight - 12 * a, 0.0), s.onSurfaceVariant))));
      return mk<tk::Padding>(tk::EdgeInsets{0, 0, 12, 0}, mk<tk::SizedBox>(rowHeight, rowHeight, tile));
    }
    case ProxiesIconStyle::plain:
      return mk<tk::Padding>(tk::EdgeInsets{2, 0, 10, 0}, icon(rowHeight, s.primary));
    case ProxiesIconStyle::hidden: break;
  }
  return mk<tk::SizedBox>(4, -1);
}

// The header card of one group: icon, name and current pick, and its actions with the fold button.
class GroupHeader : public tk::ConsumerView {
 public:
  Group group;
  std::function<void(const QString&)> onChange, onScrollToSelected;
  bool open = false, fullyOpen = false;
  double floating = 0, lift = 0;
  tk::AnimationController* motion = nullptr;
  ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
  double height = 0;

  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const auto& s = ctxx::colorScheme(ctx);
    const auto& l = *tk::Localizations::of<AppLocalizations>(ctx);
    const QString name = group.name;
    const bool busy = ref.watch(sc::select(delayTestingGroupsProvider, [name](const OrderedSet<QString>& g) { return g.contains(name); }));
    const QString pick = ref.watch(selectedProxyNameProvider(name)).value_or(QString()).trimmed();
    const bool dark = tessel::Theme::of(ctx)->brightness() == tessel::Brightness::dark;
    const double a = tessel::ContextMetrics::adaptiveScaleOf(ctx);
    const tessel::SurfaceLevel level =
        floating > 0 ? (dark ? tessel::SurfaceLevel::block : tessel::SurfaceLevel::card) : tessel::SurfaceScope::raisedOf(ctx);
    const double k = 24 * a;
    const double bottom = fullyOpen ? floating * k : k;

    const TextStyleHeights h = proxyTextHeights(ctx);
    const double rowHeight = h.callout + 2 + h.caption1;
    tk::Views summary{oneLine(groupDisplayName(name), styleOf(ctx, tessel::AppTextStyle::callout, true, s.onSurface))};
    const tk::Color lighter = s.onSurfaceVariant;
    if (!pick.isEmpty()) {
      summary.push_back(mk<tk::SizedBox>(-1, 2));
      summary.push_back(oneLine(pick, styleOf(ctx, tessel::AppTextStyle::caption1, true, lighter)));
    }
    auto summaryColumn = mk<tk::Column>(std::move(summary));
    summaryColumn->mainAxisSize = tk::MainAxisSize::min;
    summaryColumn->crossAxisAlignment = tk::CrossAxisAlignment::start;

    tk::Views actions;
    if (open) {
      auto locate = mk<tessel::IconButton>(mk<tessel::GlyphIcon>(proxyGlyphs::locate()), [cb = onScrollToSelected, name] { if (cb) cb(name); });
      locate->tooltip = l.scrollToSelected();
      locate->iconSize = 19;
      ViewPtr test;
      if (busy) {
        test = mk<tk::SizedBox>(40, 40, mk<tk::Center>(mk<tk::SizedBox>(24, 24, mk<tessel::ActivityIndicator>())));
      } else {
        sc::Container* c = tk::ProviderScope::containerOf(ctx);
        auto b = mk<tessel::IconButton>(mk<tessel::GlyphIcon>(proxyGlyphs::bolt()), [c, name] {
          if (c) rt::spawn(c->notifier(proxiesActionProvider)->delayTestPageGroup(name), QStringLiteral("group delay test"));
        });
        b->tooltip = l.delayTest();
        test = b;
      }
      actions.push_back(locate);
      actions.push_back(test);
    } else {
      actions.push_back(oneLine(enumName(group.type), styleOf(ctx, tessel::AppTextStyle::caption1, true, lighter)));
    }
    actions.push_back(mk<tk::SizedBox>(6, -1));
    auto chevronGlyph = mk<tessel::GlyphIcon>(listGlyphs::chevronDown());
    chevronGlyph->color = s.onSurfaceVariant;
    tk::AnimationController* m = motion;
    ViewPtr chevron = mk<tk::ListenableBuilder>(
        m,
        [m](tk::BuildContext&, const ViewPtr& child) -> ViewPtr {
          return tk::Transform::rotate(tessel::UnfoldMotion::chevronTurns(m ? m->value() : 0) * 2 * M_PI, child);
        },
        chevronGlyph);
    auto fold = mk<tessel::IconButton>(chevron, [cb = onChange, name] { if (cb) cb(name); });
    fold->tooltip = open ? l.showLess() : l.showMore();
    actions.push_back(mk<tessel::ElasticPress>(fold));

    tk::Views rowParts{groupIcon(ctx, group, iconStyle, rowHeight), tk::Expanded(summaryColumn)};
    for (auto& v : actions) rowParts.push_back(v);
    if (isRtl(ctx)) std::reverse(rowParts.begin(), rowParts.end());
    auto row = mk<tk::Row>(std::move(rowParts));
    row->crossAxisAlignment = tk::CrossAxisAlignment::center;

    auto inner = mk<tessel::Card>(mk<tk::Padding>(tk::EdgeInsets::all(6), row));
    inner->radius = std::max(k - 4, 0.0);
    inner->padding = tk::EdgeInsets{};
    inner->onPressed = [cb = onChange, name] { if (cb) cb(name); };

    tk::ShapeDecoration d;
    d.color = tessel::surfaceLevelColorOf(level, s);
    d.shape = tessel::AppShape::vertical(k, bottom);
    if (lift != 0) {
      const double mul = dark ? 3 : 1;
      d.shadows.push_back(tk::BoxShadow{s.shadow.withOpacity(0.08 * mul * lift), {0, 4}, 16, 0});
      d.shadows.push_back(tk::BoxShadow{s.shadow.withOpacity(0.04 * mul * lift), {0, 1}, 3, 0});
    }
    tk::SemanticsConfiguration sem;
    sem.label = groupDisplayName(name);
    sem.isExpanded = open;
    sem.isHeader = true;
    auto card = mk<tk::ShapeDecoratedBox>(
        d, mk<tessel::SurfaceScope>(levelBelow(level), mk<tk::Padding>(tk::EdgeInsets::all(4), inner)));
    return mk<tk::Semantics>(sem, mk<tk::SizedBox>(-1, height, card));
  }
};

// A pinned header that pins `below` the leading edge (under the page's floating bar), so that
// the cards scrolling under it stay hidden behind its backdrop.
class RenderPinnedBelow : public tk::RenderSliverPinnedHeader {
 public:
  void setBelow(double v) {
    if (v == below_) return;
    below_ = v;
    markNeedsLayout();
  }
  void performLayout() override {
    tk::RenderSliverPinnedHeader::performLayout();
    const auto& c = constraints();
    const double ext = geometry.scrollExtent;
    const double paint = std::clamp(std::min(ext, c.remainingPaintExtent - below_), 0.0, c.remainingPaintExtent);
    geometry.paintOrigin = below_;
    geometry.paintExtent = paint;
    geometry.layoutExtent = std::clamp(ext - c.scrollOffset, 0.0, paint);
    geometry.maxPaintExtent = ext + below_;
    geometry.hitTestExtent = paint;
    geometry.visible = paint > 0;
  }

 private:
  double below_ = 0;
};

class PinnedBelow : public tk::SingleChildRenderObjectView {
 public:
  PinnedBelow(double below, ViewPtr child) : SingleChildRenderObjectView(std::move(child)), below(below) {}
  double below;
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override {
    auto r = std::make_unique<RenderPinnedBelow>();
    r->setBelow(below);
    return r;
  }
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& r) const override { static_cast<RenderPinnedBelow&>(r).setBelow(below); }
};

// What the pinned header looks like at one scroll position.
struct HeaderLook {
  double floating = 0, lift = 0, overlap = 0;
  tk::Color color;
  double pin = 0;  // how far below the leading edge it pins
  bool operator==(const HeaderLook&) const = default;
};

struct GroupSliverArgs {
  Group group;
  int columns = 2;
  ProxyCardType cardType = ProxyCardType::standard;
  ProxiesIconStyle iconStyle = ProxiesIconStyle::filled;
  double spacing = 0;
  double headerHeight = 0, rowExtent = 0, windowHeight = 0;
  double topPadding = 0;  // the pinned room above the list that headers pin below
  std::function<void(const QString&)> onChange, onScrollToSelected;
};

// One group: its pinned header, and below it the cards that fold out on the group's motion.
class GroupSliver : public tk::StatefulView {
 public:
  explicit GroupSliver(GroupSliverArgs a) : args(std::move(a)) {}
  GroupSliverArgs args;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class GroupSliverState : public tk::TickerProviderState<GroupSliver> {
 public:
  void initState() override {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    const QString name = view().args.group.name;
    const bool open = c && c->read(unfoldSetProvider).contains(name);
    motion_ = std::make_unique<tk::AnimationController>(this, tk::ms(300));
    motion_->setValue(open ? 1 : 0);
    statusToken_ = motion_->addStatusListener([this](tk::AnimationStatus) {
      if (mounted()) setState();
    });
    listen();
  }
  void didUpdateView(const tk::View& old) override {
    const auto& before = static_cast<const GroupSliver&>(old).args;
    const auto& now = view().args;
    if (before.group != now.group || before.columns != now.columns || before.cardType != now.cardType) rows_.reset();
    if (before.group.name != now.group.name) listen();
  }
  void dispose() override {
    sub_.reset();
    if (motion_) {
      motion_->removeStatusListener(statusToken_);
      motion_->dispose();
    }
  }
  ViewPtr build(tk::BuildContext& ctx) override;

 private:
  void listen() {
    sc::Container* c = tk::ProviderScope::containerOf(context());
    if (!c) return;
    const QString name = view().args.group.name;
    sub_ = std::make_unique<sc::Subscription>(c->listen(
        sc::select(unfoldSetProvider, [name](const OrderedSet<QString>& s) { return s.contains(name); }),
        [this](std::optional<bool>, bool open) {
          if (!mounted() || !motion_) return;
          tessel::UnfoldMotion::run(*motion_, !tk::MediaQuery::disableAnimationsOf(context()), open);
        }));
  }
  ViewPtr buildRows(const UnfoldPlan& plan);
  ViewPtr pinnedHeader(tk::BuildContext& ctx, const UnfoldPlan& plan);

  std::unique_ptr<tk::AnimationController> motion_;
  int statusToken_ = -1;
  std::unique_ptr<sc::Subscription> sub_;
  struct Rows {
    double rowExtent = 0, extent = 0;
    ViewPtr sliver;
  };
  std::optional<Rows> rows_;
  double settledRowExtent_ = 0;
  std::optional<HeaderLook> look_;
  ViewPtr header_;
  ViewPtr spacer_;
  double spacerHeight_ = -1;
};

ViewPtr GroupSliverState::buildRows(const UnfoldPlan& plan) {
  const auto& a = view().args;
  const Group group = a.group;
  const int columns = a.columns;
  const double e = a.rowExtent;
  tk::AnimationController* motion = motion_.get();
  const ProxyCardType cardType = a.cardType;
  tk::SliverChildBuilderDelegate d;
  d.childCount = int(group.all.size());
  d.builder = [group, columns, e, motion, cardType, plan](tk::BuildContext&, int i) -> ViewPtr {
    const Proxy& p = group.all[i];
    const int row = i / columns;
    auto build = [group, p, cardType](tk::BuildContext&) -> ViewPtr {
      auto card = mk<ProxyCard>(group.name, p, group.type, cardType, group.testUrl);
      card->key = tk::valueKey(group.name + "." + p.name);
      return mk<tessel::SurfaceScope>(tessel::SurfaceLevel::card, mk<tk::Padding>(tk::EdgeInsets{0, 0, 0, 8}, card));
    };
    return tk::keyed(tk::valueKey(p.name), mk<UnfoldRow>(motion, plan.dueOf(row, e), build));
  };
  d.findChildIndexCallback = proxyIndexFinder(group.all);
  auto grid = mk<tk::SliverGrid>(d);
  grid->crossAxisCount = columns;
  grid->mainAxisExtent = e;
  grid->crossAxisSpacing = 8;
  grid->mainAxisSpacing = 0;
  auto body = mk<tk::SliverMainAxisGroup>(tk::Views{
      mk<tk::SliverPadding>(tk::EdgeInsets{10, 0, 10, 0}, grid),
      mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, 2)),
  });
  return body;
}

ViewPtr GroupSliverState::pinnedHeader(tk::BuildContext& ctx, const UnfoldPlan& plan) {
  const auto& a = view().args;
  const bool open = tk::ProviderScope::containerOf(ctx) &&
                    tk::ProviderScope::containerOf(ctx)->read(unfoldSetProvider).contains(a.group.name);
  const bool shut = motion_->status() == tk::AnimationStatus::dismissed;
  const bool fullyOpen = motion_->status() == tk::AnimationStatus::completed;
  const int rows = plan.rows;
  const double reach = open && rows > 0 ? rows * settledRowExtent_ + 2 : 0;
  const double total = a.headerHeight + (!shut && rows > 0 ? rows * a.rowExtent + 2 : 0);
  const tk::Color fill = tessel::surfaceLevelColorOf(tessel::SurfaceScope::of(ctx), ctxx::colorScheme(ctx));
  GroupHeader base;
  base.group = a.group;
  base.onChange = a.onChange;
  base.onScrollToSelected = a.onScrollToSelected;
  base.open = open;
  base.fullyOpen = fullyOpen;
  base.motion = motion_.get();
  base.iconStyle = a.iconStyle;
  base.height = a.headerHeight;
  const double h = a.headerHeight;
  const double top = a.topPadding;
  // The builder keeps the last header and rebuilds it only when its look changes.
  return mk<tk::SliverLayoutBuilder>([this, base, open, shut, reach, total, fill, h, top](tk::BuildContext&, const tk::SliverConstraints& c) -> ViewPtr {
    if (c.remainingCacheExtent <= 0 || total <= c.scrollOffset + c.cacheOrigin) {
      // Out of reach: the same spacer every pass, so nothing below rebuilds while scrolling.
      if (!spacer_ || spacerHeight_ != h) spacer_ = mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, h)), spacerHeight_ = h;
      return spacer_;
    }
    // The part of the pinned room above that lies over this group's start.
    const double overlap = std::max({c.overlap, top - (c.viewportMainAxisExtent - c.remainingPaintExtent), 0.0});
    const double b = open ? c.scrollOffset + overlap : 0;
    HeaderLook look{std::clamp(b / 16, 0.0, 1.0), std::clamp(std::min(b, reach - b) / 16, 0.0, 1.0), open ? overlap : 0, fill, overlap};
    if (look_ && *look_ == look && header_) return header_;
    look_ = look;
    auto header = std::make_shared<GroupHeader>(base);
    header->floating = look.floating;
    header->lift = look.lift;
    tk::Views layers;
    // The backdrop hides the cards that scroll under the header, up to the leading edge.
    if (!shut) {
      tk::PositionedArgs at;
      at.left = 0;
      at.right = 0;
      at.top = -look.overlap;
      at.height = look.overlap + h / 2;
      layers.push_back(tk::Positioned(at, mk<tk::ColoredBox>(fill)));
    }
    layers.push_back(header);
    auto stack = mk<tk::Stack>(std::move(layers));
    stack->clip = tk::Clip::none;
    header_ = mk<PinnedBelow>(look.pin, mk<tk::RepaintBoundary>(mk<tk::SizedBox>(-1, h, stack)));
    return header_;
  });
}

ViewPtr GroupSliverState::build(tk::BuildContext& ctx) {
  const auto& a = view().args;
  const bool shut = motion_->status() == tk::AnimationStatus::dismissed;
  const UnfoldPlan plan = UnfoldPlan::of(int(a.group.all.size()), a.columns, a.rowExtent, a.windowHeight);
  tk::Views parts;
  parts.push_back(pinnedHeader(ctx, plan));
  if (shut || a.group.all.isEmpty()) {
    rows_.reset();
  } else {
    if (!rows_ || rows_->rowExtent != a.rowExtent || rows_->extent != plan.extent)
      rows_ = Rows{a.rowExtent, plan.extent, buildRows(plan)};
    if (motion_->status() == tk::AnimationStatus::completed) settledRowExtent_ = a.rowExtent;
    const double s = tessel::ContextMetrics::adaptiveScaleOf(ctx);
    tk::ShapeDecoration d;
    d.color = tessel::surfaceLevelColorOf(tessel::SurfaceScope::raisedOf(ctx), ctxx::colorScheme(ctx));
    d.shape = tessel::AppShape::vertical(0, 24 * s);
    parts.push_back(mk<UnfoldSliver>(motion_.get(), plan.extent, 24 * s, d, rows_->sliver));
  }
  parts.push_back(mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, a.spacing)));
  return mk<tk::SliverMainAxisGroup>(std::move(parts));
}

std::unique_ptr<tk::StateBase> GroupSliver::createState() const { return std::make_unique<GroupSliverState>(); }

class ProxiesListViewState : public tk::State<ProxiesListView> {
 public:
  void dispose() override {
    if (controller_) controller_->dispose();
  }
  ViewPtr build(tk::BuildContext& ctx) override {
    if (!controller_) controller_ = tessel::sheetScrollController(ctx);
    return mk<tk::Consumer>([this](tk::BuildContext& c, tk::WatchRef& ref) { return buildList(c, ref); });
  }

 private:
  ViewPtr buildList(tk::BuildContext& ctx, tk::WatchRef& ref);
  void handleChange(const QString& name);
  void scrollToGroupSelected(const QString& name);
  void autoScrollToGroup(const QString& name);
  double groupOffset(const QString& name);

  std::unique_ptr<tk::ScrollController> controller_;
  ProxiesListGeometry geometry_;
  double headerHeight_ = 0, rowExtent_ = 0, topPadding_ = 0;
};

double ProxiesListViewState::groupOffset(const QString& name) {
  if (!controller_->hasClients() || controller_->position().maxScrollExtent() == 0) return 0;
  sc::Container* c = tk::ProviderScope::containerOf(context());
  if (!c) return 0;
  const ProxiesListState s = c->read(proxiesListStateProvider);
  return GroupOffsets(s.groups, s.currentUnfoldSet, geometry_.lanes, geometry_.columns, headerHeight_, rowExtent_, geometry_.spacing)
      .offsetOf(name);
}

void ProxiesListViewState::autoScrollToGroup(const QString& name) {
  if (!controller_->hasClients()) return;
  auto& p = controller_->position();
  const double start = groupOffset(name);
  const double viewport = std::max(p.viewportDimension() - topPadding_, 0.0);
  if (auto target = scrollToMakeVisible(p.pixels(), viewport, start, start + headerHeight_))
    controller_->jumpTo(std::clamp(*target, p.minScrollExtent(), p.maxScrollExtent()));
}

void ProxiesListViewState::handleChange(const QString& name) {
  autoScrollToGroup(name);
  sc::Container* c = tk::ProviderScope::containerOf(context());
  if (!c) return;
  OrderedSet<QString> set = c->read(unfoldSetProvider);
  addOrRemove(set, name);
  c->notifier(proxiesActionProvider)->updateCurrentUnfoldSet(set);
}

void ProxiesListViewState::scrollToGroupSelected(const QString& name) {
  sc::Container* c = tk::ProviderScope::containerOf(context());
  if (!c || !controller_->hasClients()) return;
  const auto groups = c->read(proxiesListStateProvider).groups;
  const auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.name == name; });
  if (g == groups.end()) return;
  const auto row = selectedRowOffset(geometry_.columns, g->all, c->read(selectedProxyNameProvider(name)), rowExtent_);
  if (!row) return;
  auto& p = controller_->position();
  const double target = std::clamp(groupOffset(name) + *row, p.minScrollExtent(), p.maxScrollExtent());
  controller_->animateTo(target, tk::ms(300), tk::curves::easeOutCubic);
}

ViewPtr ProxiesListViewState::buildList(tk::BuildContext& ctx, tk::WatchRef& ref) {
  const ProxiesListState state = ref.watch(proxiesListStateProvider);
  const ViewMode mode = ref.watch(viewModeProvider);
  const auto style = ref.watch(sc::select(proxiesStyleSettingProvider, [](const ProxiesStyleProps& p) {
    return std::pair<ProxiesLayout, ProxiesIconStyle>(p.layout, p.iconStyle);
  }));
  const bool searching = !SearchQuery(ref.watch(queryProvider(QueryTag::proxies))).isEmpty();
  const auto& l = *tk::Localizations::of<AppLocalizations>(ctx);
  if (state.groups.isEmpty()) {
    auto empty = std::make_shared<tessel::NullStatus>(widgets::NullStatusIllustration::of(widgets::NullStatusIllustration::Kind::proxies));
    empty->label = l.nullTip(l.proxies());
    auto switcher = mk<tessel::NullStatusSwitcher>(tk::SizedBox::shrink());
    switcher->empty = true;
    switcher->searching = searching;
    switcher->emptyStatus = empty;
    return switcher;
  }
  const TextStyleHeights h = proxyTextHeights(ctx);
  headerHeight_ = listHeaderHeight(h);
  rowExtent_ = proxyRowExtent(state.proxyCardType, h);
  topPadding_ = ctxx::contentTopPadding(ctx);
  const double windowHeight = tk::MediaQuery::sizeOf(ctx).height;
  const ProxyCardType cardType = state.proxyCardType;
  const double bottom = ctxx::bottomInset(ctx) + 16;
  const double spacing = widgets::cardSpacingOf(ctx, mode);
  const double inset = ctxx::listInsets(ctx).page;
  return mk<tk::LayoutBuilder>([=, this](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
    geometry_ = ProxiesListGeometry::of(bc.maxWidth, spacing, inset, mode == ViewMode::mobile, style.first);
    std::vector<tk::Views> lanes(size_t(geometry_.lanes));
    for (qsizetype i = 0; i < state.groups.size(); ++i) {
      GroupSliverArgs a;
      a.group = state.groups[i];
      a.columns = geometry_.columns;
      a.cardType = cardType;
      a.iconStyle = style.second;
      a.spacing = geometry_.spacing;
      a.headerHeight = headerHeight_;
      a.rowExtent = rowExtent_;
      a.windowHeight = windowHeight;
      a.topPadding = topPadding_;
      a.onChange = [this](const QString& n) { handleChange(n); };
      a.onScrollToSelected = [this](const QString& n) { scrollToGroupSelected(n); };
      auto g = mk<GroupSliver>(std::move(a));
      g->key = tk::valueKey("group:" + state.groups[i].name);
      lanes[size_t(i % geometry_.lanes)].push_back(g);
    }
    ViewPtr groups;
    if (geometry_.lanes == 1) {
      groups = mk<tk::SliverMainAxisGroup>(std::move(lanes[0]));
    } else {
      tk::Views laneViews;
      for (auto& v : lanes) laneViews.push_back(mk<tk::SliverMainAxisGroup>(std::move(v)));
      groups = mk<tk::SliverLanes>(std::move(laneViews), geometry_.spacing);
    }
    auto scroll = mk<tk::CustomScrollView>(tk::Views{
        mk<tk::PinnedHeaderSliver>(mk<tk::SizedBox>(-1, topPadding_)),
        mk<tk::SliverPadding>(tk::EdgeInsets{geometry_.inset, 0, geometry_.inset, 0}, groups),
        mk<tk::SliverToBoxAdapter>(mk<tk::SizedBox>(-1, bottom)),
    });
    scroll->controller = controller_.get();
    scroll->key = tk::pageStorageKey("proxies_list");
    auto bar = mk<tessel::Scrollbar>(controller_.get(), scroll);
    bar->thumbVisible = true;
    bar->ownBar = true;
    return bar;
  });
}

}  // namespace

std::unique_ptr<tk::StateBase> ProxiesListView::createState() const { return std::make_unique<ProxiesListViewState>(); }

}  // namespace ks::views
