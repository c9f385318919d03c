/*
 * Builds the dashboard as one scroll view, either a centred desktop grid or a single column that
 * doubles as the editor. Both take their card kinds from the stored dashboard state and choose
 * sizes inside a layout callback, so the available width decides column width, padding and row
 * arrangement. In the grid, cards are fetched by key from a cache owned by the host's state,
 * turned into items with spans, packed into rows and given a fixed row height. In the single
 * column, a wrapper around the cards listens to the scroll position and pauses their tickers while
 * they lie outside the viewport.
 */
#include "verdane/views/dashboard/layouts.h"

#include "platform/toolkit/rendering/box.h"
#include "platform/toolkit/scheduler/scheduler.h"
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/clip.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/flex.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/media_query.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/sliver_padding.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/ticker_mode.h"
#include "platform/toolkit/widgets/viewport.h"
#include "tessel_ui/theme/context.h"
#include "verdane/providers/account_state.h"
#include "verdane/providers/setup_params.h"
#include "verdane/providers/view_navigation.h"
#include "verdane/views/dashboard/editor.h"
#include "verdane/views/dashboard/registry.h"
#include "verdane/views/dashboard/widgets/blocks.h"
#include "verdane/views/dashboard/widgets/current_outbound.h"
#include "verdane/views/dashboard/widgets/outbound_mode.h"
#include <QHash>
#include <functional>
#include <memory>
#include "verdane/views/dashboard/widgets/takeover.h"

#include <algorithm>
#include <cmath>

namespace ks::views {

using tk::mk;
using tk::ViewPtr;
using W = DashboardWidget;

// ---- packing

DashboardGridRow fillDashboardRow(DashboardGridRow row, int columns) {
  // With no items there is nothing to widen: the loop below would take the smallest of an empty
  // range and write through its end iterator.
  if (row.empty()) return row;
  auto used = [&] {
    int n = 0;
    for (const auto& i : row) n += i.span;
    return n;
  };
  while (used() < columns) {
    // Ties go to the leftmost item, as min_element returns the first minimum. For four columns,
    // spans {1, 1} become {2, 1} and then {2, 2}. A row that is already full or too wide is left
    // as it is.
    auto smallest = std::min_element(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.span < b.span; });
    smallest->span += 1;
  }
  return row;
}

// Since an item may go back into an earlier row, display order can differ from input order: with
// two columns, spans 1, 2, 1 give the rows {1, 1} and {2}, the third item moving ahead of the
// second.
std::vector<DashboardGridRow> packDashboardItems(const std::vector<DashboardGridItem>& items, int columns) {
  std::vector<DashboardGridRow> rows;
  // Runs parallel to `rows`: used[r] is the span total of rows[r], so both must be extended
  // together.
  std::vector<int> used;
  for (const DashboardGridItem& item : items) {
    bool placed = false;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (used[r] + item.span <= columns) {
        rows[r].push_back(item);
        used[r] += item.span;
        placed = true;
        break;
      }
    }
    // An item wider than `columns` also ends up here and gets a row of its own, which filling does
    // not shrink.
    if (!placed) {
      rows.push_back({item});
      used.push_back(item.span);
    }
  }
  for (auto& r : rows) r = fillDashboardRow(std::move(r), columns);
  return rows;
}

double dashboardColumnWidth(double available, int columns, double spacing, double scale) {
  // The 40 is the grid's side padding, 16 left plus 24 right, and must match the insets in
  // DesktopGrid. For 1000 available, four columns and a spacing of 16 this gives (1000 - 40 - 48)
  // / 4 = 228.
  const double w = (available - 40 - (columns - 1) * spacing) / columns;
  return std::max(0.0, std::min(w, 440 * scale));
}

bool dashboardRectsOverlap(const tk::Rect& a, const tk::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

namespace {

// The lead-ins watched from the app state, or none when there is nothing to show.
ViewPtr leadInsOf(tk::WatchRef& ref, double spacing) {
  const bool notices = ref.watch(sc::select(clientNoticesProvider, [](const sc::AsyncValue<QList<Json>>& v) {
    // While the notices have no value, there is no bar. An entry counts if it is an object whose
    // `content` is a string with more than whitespace in it.
    if (!v.hasValue()) return false;
    for (const Json& n : *v.valueOrNone()) {
      if (n.is_object() && n.contains("content") && n["content"].is_string() &&
          !QString::fromStdString(n["content"].get<std::string>()).trimmed().isEmpty()) {
        return true;
      }
    }
    return false;
  }));
  const bool carousel = ref.watch(sc::select(remoteConfigProvider, [](const std::optional<RemoteConfig>& c) {
    if (!c) return false;
    return std::any_of(c->carousel.begin(), c->carousel.end(), [](const Carousel& b) { return !b.image.isEmpty(); });
  }));
  tk::Views items;
  if (notices) {
    if (ViewPtr v = DashboardWidgetView::noticeBarLeadIn()) items.push_back(v);
  }
  if (carousel) {
    if (ViewPtr v = DashboardWidgetView::carouselLeadIn()) items.push_back(v);
  }
  // Null rather than an empty column, so that callers can leave the entry out and no spacing
  // appears above the first card.
  if (items.empty()) return nullptr;
  auto col = mk<tk::Column>(items);
  col->spacing = spacing;
  col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  col->mainAxisSize = tk::MainAxisSize::min;
  return col;
}

QList<W> watchedKinds(tk::WatchRef& ref, SupportPlatform platform) {
  const QList<W> stored = ref.watch(sc::select(dashboardStateProvider, [](const DashboardState& s) { return s.dashboardWidgets; }));
  return DashboardWidgetView::shownKinds(stored, platform);
}

bool isDesktopPlatform(SupportPlatform p) {
  return p == SupportPlatform::Windows || p == SupportPlatform::MacOS || p == SupportPlatform::Linux;
}

// A grid row of exactly `height`, its items side by side, each in its own repaint layer.
ViewPtr gridRow(const DashboardGridRow& row, double height, double columnWidth, double spacing) {
  tk::Views items;
  for (const DashboardGridItem& i : row) {
    // A wide item also covers the gaps it spans, which keeps its edges aligned with the rows above
    // and below: span 2 at column width 228 and spacing 16 is 2 * 228 + 16 = 472.
    const double w = columnWidth * i.span + spacing * (i.span - 1);
    items.push_back(mk<tk::SizedBox>(w, height, mk<tk::RepaintBoundary>(i.card)));
  }
  auto r = mk<tk::Row>(items);
  r->spacing = spacing;
  r->mainAxisSize = tk::MainAxisSize::min;
  r->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  return mk<tk::SizedBox>(-1, height, r);
}

// The grid's card views, kept while the grid lives: cards read what they show themselves, so the
// same view serves every layout, and a new window width lays the cards out again without
// building them again.
class CardViews {
 public:
  // `make` runs on the first request for a key and is ignored afterwards, so whatever a factory
  // captures that changes the card has to be part of the key.
  ViewPtr get(int key, const std::function<ViewPtr()>& make) {
    auto it = views_.find(key);
    if (it == views_.end()) it = views_.insert(key, make());
    return *it;
  }

 private:
  QHash<int, ViewPtr> views_;
};
using CardViewsPtr = std::shared_ptr<CardViews>;

class DesktopGrid : public tk::ConsumerView {
 public:
  DesktopGrid(const DesktopDashboard& d, CardViewsPtr cards)
      : platform(d.platform), columns(d.columns), spacing(d.spacing), cards(std::move(cards)) {}
  SupportPlatform platform;
  int columns;
  double spacing;
  CardViewsPtr cards;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    // State is watched here, outside the layout callback, which then works on copies of the
    // results. A change in width therefore needs the callback alone.
    const QList<W> kinds = watchedKinds(ref, platform);
    ViewPtr leadIns = leadInsOf(ref, spacing);
    const double scale = DashboardDensityScope::scaleOf(ctx);
    const bool compact = DashboardDensityScope::of(ctx) == DashboardDensity::compact;
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tk::MediaQuery::of(ctx).padding.bottom + 24;
    const int cols = columns;
    const double gap = spacing;
    const SupportPlatform plat = platform;
    const CardViewsPtr views = cards;
    // Keys of the kept views: a card kind, or one of the grid's own cards below.
    enum : int { kService = 1000, kTakeover = 2000, kOutbound = 3000, kSubscription, kModeBar };
    return mk<tk::LayoutBuilder>([=](tk::BuildContext& c, const tk::BoxConstraints& bc) -> ViewPtr {
      // Kinds use their own integer value as key, the grid's other cards an offset from 1000 up.
      // The ranges must stay apart, or one card would be returned in place of another.
      auto card = [&views](int key, const std::function<ViewPtr()>& make) { return views->get(key, make); };
      const double available = std::isfinite(bc.maxWidth) ? bc.maxWidth : 800;
      const double heroH = (compact ? 176 : 208) * scale, barH = (compact ? 56 : 64) * scale,
                   sideH = (compact ? 152 : 176) * scale;
      const double col = dashboardColumnWidth(available, cols, gap, scale);
      const double content = col * cols + gap * (cols - 1);
      // Once the column width hits its cap, the leftover is split between both sides. For 2000
      // available, four columns, gap 16 and scale 1, the content is 4 * 440 + 48 = 1808, so
      // `extra` is (1960 - 1808) / 2 = 76. Below the cap it is 0.
      const double extra = std::max(0.0, available - 40 - content) / 2;
      const tk::EdgeInsets pad = tk::EdgeInsets::only(16 + extra, top, 24 + extra, bottom);

      std::vector<DashboardGridItem> takeover;
      const bool desktop = isDesktopPlatform(plat);
      // The stored kind that turns the takeover on depends on the platform: two one-column
      // switches on desktop systems, one two-column tile elsewhere. Either way the item spans add
      // up to 2.
      if (desktop ? kinds.contains(W::networkTakeover) : kinds.contains(W::vpnButton)) {
        if (desktop) {
          for (TakeoverSwitch which : {TakeoverSwitch::systemProxy, TakeoverSwitch::tun})
            takeover.push_back({1, card(kTakeover + int(which), [which] { return ViewPtr(mk<NetworkTakeoverTile>(which)); })});
        } else {
          takeover.push_back({2, card(int(W::vpnButton), [] { return ViewPtr(mk<VpnTile>()); })});
        }
      }
      // This is the card's inner layout; its span in the grid stays 2. The value goes into the
      // cache key, so crossing the 290 threshold fetches a different view (1001 or 1002) instead
      // of one built for the other layout.
      const int serviceColumns = (cols == 2 || col >= 290 * scale) ? 2 : 1;
      std::vector<DashboardGridItem> side;
      std::vector<ViewPtr> quick;
      // The stored order is kept within `side` and within `quick`, but not between them. Kinds
      // matching neither branch add nothing here; the hero cards and the mode bar below are shown
      // whatever the list holds.
      for (W k : kinds) {
        if (k == W::serviceStatus)
          side.push_back({2, card(kService + serviceColumns, [serviceColumns] {
                            return DashboardWidgetView::serviceStatusCard(serviceColumns);
                          })});
        else if (k == W::intranetIp || k == W::memoryInfo)
          side.push_back({1, card(int(k), [k] { return DashboardWidgetView::cardOf(k); })});
        else if (k == W::campusNetwork || k == W::landingProxyButton || k == W::addedRulesButton ||
                 k == W::overrideScriptsButton) {
          quick.push_back(card(int(k), [k] { return DashboardWidgetView::cardOf(k); }));
        }
      }

      tk::Views rows;
      if (leadIns) rows.push_back(mk<tk::SizedBox>(content, -1, leadIns));
      ViewPtr outbound = card(kOutbound, [] { return ViewPtr(mk<CurrentOutboundCard>()); });
      ViewPtr subscription = card(kSubscription, [] { return DashboardWidgetView::desktopSubscriptionCard(); });
      // In a two-column grid the hero cards share a row only if the columns are wide enough. At
      // scale 1 and gap 16, a width of 800 gives columns of 372 and one row; 640 gives 292 and two
      // stacked rows.
      if (cols == 4 || col >= 320 * scale) {
        rows.push_back(gridRow({{cols / 2, outbound}, {cols / 2, subscription}}, heroH, col, gap));
      } else {
        rows.push_back(gridRow({{cols, outbound}}, heroH, col, gap));
        rows.push_back(gridRow({{cols, subscription}}, heroH, col, gap));
      }
      ViewPtr bar = card(kModeBar, [] { return ViewPtr(mk<OutboundModeBar>()); });
      if (cols == 2) {
        rows.push_back(gridRow({{2, bar}}, barH, col, gap));
        // An empty row would still take up `barH` plus a gap, hence the check.
        if (!takeover.empty()) rows.push_back(gridRow(fillDashboardRow(takeover, 2), barH, col, gap));
      } else {
        DashboardGridRow r{{2, bar}};
        r.insert(r.end(), takeover.begin(), takeover.end());
        // The bar and the takeover items fill 2 + 2 columns; without a takeover the bar grows to
        // all 4.
        rows.push_back(gridRow(fillDashboardRow(r, 4), barH, col, gap));
      }
      for (const DashboardGridRow& r : packDashboardItems(side, cols)) rows.push_back(gridRow(r, sideH, col, gap));
      // Quick cards stay one column wide, and a short last row is not filled: three cards in two
      // columns leave a single card, which the column's centre alignment puts in the middle.
      for (size_t i = 0; i < quick.size(); i += cols) {
        DashboardGridRow r;
        for (size_t j = i; j < std::min(quick.size(), i + cols); ++j) r.push_back({1, quick[j]});
        rows.push_back(gridRow(r, barH, col, gap));
      }
      auto column = mk<tk::Column>(rows);
      column->spacing = gap;
      column->mainAxisSize = tk::MainAxisSize::min;
      column->crossAxisAlignment = tk::CrossAxisAlignment::center;
      auto view = mk<tk::CustomScrollView>(
          tk::Views{mk<tk::SliverPadding>(pad, mk<tk::SliverToBoxAdapter>(mk<tk::Center>(column)))});
      view->physics = tk::alwaysScrollablePhysics();
      return view;
    });
  }
};

class MobileColumn : public tk::ConsumerView {
 public:
  explicit MobileColumn(const MobileDashboard& m)
      : controller(m.controller), platform(m.platform), spacing(m.spacing), editing(m.editing), cardKeyOf(m.cardKeyOf),
        onDone(m.onDone) {}
  tk::ScrollController* controller;
  SupportPlatform platform;
  double spacing;
  bool editing;
  DashboardCardKeyOf cardKeyOf;
  std::function<void()> onDone;
  ViewPtr build(tk::BuildContext& ctx, tk::WatchRef& ref) const override {
    const QList<W> kinds = watchedKinds(ref, platform);
    ViewPtr leadIns = editing ? nullptr : leadInsOf(ref, spacing);
    const double top = tessel::BuildContextExtension::contentTopPadding(ctx);
    const double bottom = tessel::BuildContextExtension::bottomInset(ctx) + 16;
    // The layout callback gets its own copy of the view's fields, so it does not depend on this
    // object still existing when it runs.
    auto self = *this;
    return mk<tk::LayoutBuilder>([self, kinds, leadIns, top, bottom](tk::BuildContext&, const tk::BoxConstraints& bc) -> ViewPtr {
      const double available = std::isfinite(bc.maxWidth) ? bc.maxWidth : 560;
      // Caps the content at 560 while keeping margins of at least 16: 1000 available gives sides
      // of 220, and 400 gives 16.
      const double side = std::max(16.0, (available - 560) / 2);
      const tk::EdgeInsets pad = tk::EdgeInsets::only(side, top, side, bottom);
      ViewPtr content;
      double cache = 250;
      if (self.editing) {
        auto editor = mk<DashboardEditor>(self.platform, kinds, self.cardKeyOf, pad, self.spacing, self.onDone);
        content = editor;
        // Lays out the editor's list far past the visible part: 16 * 800 = 12800 for a viewport
        // 800 high, against 250 for the plain column.
        cache = 16 * (std::isfinite(bc.maxHeight) ? bc.maxHeight : 800);
      } else {
        tk::Views items;
        if (leadIns) items.push_back(leadIns);
        for (W k : kinds) {
          auto card = mk<tk::RepaintBoundary>(DashboardWidgetView::cardOf(k));
          // The key sits inside the on-screen wrapper, so it is the card that keeps its identity
          // when editing starts or ends, not the wrapper's visibility state.
          items.push_back(mk<DashboardOnScreen>(tk::keyed(self.cardKeyOf(k), card)));
        }
        auto col = mk<tk::Column>(items);
        col->spacing = self.spacing;
        col->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
        col->mainAxisSize = tk::MainAxisSize::min;
        content = mk<tk::SliverPadding>(pad, mk<tk::SliverToBoxAdapter>(col));
      }
      auto view = mk<tk::CustomScrollView>(tk::Views{content});
      view->controller = self.controller;
      view->cacheExtent = cache;
      view->physics = tk::alwaysScrollablePhysics();
      return view;
    });
  }
};

// Visibility is measured after a frame and fed back through setState. Builds and scroll
// notifications both request a measurement.
class OnScreenState : public tk::State<DashboardOnScreen> {
 public:
  void didChangeDependencies() override {
    tk::ScrollPosition* p = tk::Scrollable::of(context());
    // This can run again with the same scrollable; returning early keeps the existing listener.
    // For a new position, the old listener is removed before the pointer is replaced.
    if (p == position_) return;
    detach();
    position_ = p;
    if (position_) listener_ = position_->addListener([this] { schedule(); });
  }
  ViewPtr build(tk::BuildContext&) override {
    // A rebuild may come with a changed size or place, so it is measured again. This does not
    // loop, because check() calls setState only when the result changes.
    schedule();
    return mk<tk::TickerMode>(visible_, view().child);
  }
  void dispose() override {
    detach();
    // Expires the weak pointer held by a pending frame callback, which then returns without
    // touching this state.
    alive_.reset();
  }

 private:
  void detach() {
    if (position_ && listener_ >= 0) position_->removeListener(listener_);
    position_ = nullptr;
    listener_ = -1;
  }
  void schedule() {
    // Several scroll notifications before the next callback collapse into one check.
    if (scheduled_) return;
    scheduled_ = true;
    std::weak_ptr<int> alive = alive_;
    // Waits until the frame is done because check() reads sizes and transforms, which layout has
    // settled by then.
    tk::Scheduler::instance().addPostFrameCallback([this, alive](tk::Duration) {
      // Has to come before any member access, since `this` may already be destroyed.
      if (alive.expired()) return;
      scheduled_ = false;
      check();
    });
  }
  void check() {
    if (!mounted()) return;
    auto* box = dynamic_cast<tk::RenderBox*>(context().findRenderObject());
    // Without a laid-out box there is nothing to measure, so the last known visibility stands.
    if (!box || !box->attached() || !box->hasSize()) return;
    tk::RenderObject* v = box->parent();
    while (v && !dynamic_cast<tk::RenderViewport*>(v)) v = v->parent();
    auto* viewport = dynamic_cast<tk::RenderBox*>(v);
    if (!viewport || !viewport->hasSize()) return;
    // The card's rectangle in viewport coordinates, with scrolling included. In a viewport 800
    // high, a card whose top is at 900 fails 900 < 800 and is paused, even if it lies within the
    // cache extent.
    const QRectF r = box->getTransformTo(viewport).mapRect(QRectF(0, 0, box->size.width, box->size.height));
    const bool visible = dashboardRectsOverlap(tk::Rect::fromQt(r),
                                               tk::Rect::fromLTWH(0, 0, viewport->size.width, viewport->size.height));
    if (visible != visible_) setState([&] { visible_ = visible; });
  }
  // Starts as visible, so tickers run until the first measurement says otherwise.
  bool visible_ = true, scheduled_ = false;
  tk::ScrollPosition* position_ = nullptr;
  int listener_ = -1;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

namespace {
// Holds the grid's card views for as long as the desktop grid is shown.
class DesktopGridHost : public tk::StatefulView {
 public:
  explicit DesktopGridHost(const DesktopDashboard& d) : dashboard(d) {}
  DesktopDashboard dashboard;
  std::unique_ptr<tk::StateBase> createState() const override;
};
class DesktopGridHostState : public tk::State<DesktopGridHost> {
 public:
  // A rebuild creates a new grid from the current settings but hands it the same cache, which
  // lives in this state and goes when the state does.
  ViewPtr build(tk::BuildContext&) override { return mk<DesktopGrid>(view().dashboard, cards_); }

 private:
  CardViewsPtr cards_ = std::make_shared<CardViews>();
};
std::unique_ptr<tk::StateBase> DesktopGridHost::createState() const { return std::make_unique<DesktopGridHostState>(); }
}  // namespace

ViewPtr DesktopDashboard::build(tk::BuildContext&) const { return mk<DesktopGridHost>(*this); }

ViewPtr MobileDashboard::build(tk::BuildContext&) const { return mk<MobileColumn>(*this); }

std::unique_ptr<tk::StateBase> DashboardOnScreen::createState() const { return std::make_unique<OnScreenState>(); }

}  // namespace ks::views
