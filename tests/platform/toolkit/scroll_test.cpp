// Lazy lists, viewports, scroll positions, physics, notifications and the scrollbar.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/foundation/key.h"
#include "platform/toolkit/gestures/pointer_event.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/keep_alive.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/padding.h"
#include "platform/toolkit/widgets/page_view.h"
#include "platform/toolkit/widgets/primary_scroll_controller.h"
#include "platform/toolkit/widgets/scroll_configuration.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_notification.h"
#include "platform/toolkit/widgets/scroll_physics.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/scrollable.h"
#include "platform/toolkit/widgets/scrollbar.h"
#include "platform/toolkit/widgets/sliver.h"
#include "platform/toolkit/widgets/sliver_grid.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_main_axis_group.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/viewport.h"
#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using namespace tk;
using tk::test::Tester;

namespace {
int g_built = 0;
ViewPtr row(BuildContext&, int i) {
  ++g_built;
  return keyed(valueKey(i), mk<SizedBox>(-1, 50, mk<Text>("Row " + QString::number(i))));
}
int childCountOf(Tester& t) {
  auto* vp = dynamic_cast<RenderViewport*>(t.renderBox(test::byType<Viewport>()));
  auto* s = dynamic_cast<RenderSliverMultiBoxAdaptor*>(vp->slivers().front());
  return int(s->children().size());
}
}  // namespace

TEST(Lists, OnlyVisibleAndCachedRowsAreBuilt) {
  // Fixed and variable extents behave the same for equal rows.
  for (bool fixed : {true, false}) {
    ScrollController c;  // outlives the tester
    Tester t({300, 500});
    g_built = 0;
    t.pumpView(ListView::builder(100000, row, fixed ? std::optional<double>(50) : std::nullopt, &c));
    // 500 px visible + 250 px cache after: 15 rows, never 100000.
    EXPECT_LE(childCountOf(t), 16) << fixed;
    EXPECT_TRUE(t.exists(test::byText("Row 0")));
    EXPECT_FALSE(t.exists(test::byText("Row 40")));
    if (fixed) { EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), 100000 * 50.0 - 500); }
    c.jumpTo(fixed ? 2'000'000 : 5000);
    t.pump();
    int first = fixed ? 40000 : 100;
    EXPECT_TRUE(t.exists(test::byText("Row " + QString::number(first)))) << fixed;
    EXPECT_FALSE(t.exists(test::byText("Row 0"))) << fixed;
    EXPECT_LE(childCountOf(t), 21) << fixed;
    EXPECT_NEAR(t.globalRect(test::byKey(valueKey(first))).top, 0, 1e-6) << fixed;
  }
}

TEST(Lists, VariableExtentsCorrectTheScrollOffsetWhenScrollingBack) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  auto b = [](BuildContext&, int i) -> ViewPtr { return keyed(valueKey(i), mk<SizedBox>(-1, i % 2 ? 30 : 90)); };
  t.pumpView(ListView::builder(1000, b, std::nullopt, &c));
  c.jumpTo(20000);
  t.pump();
  c.jumpTo(0);
  t.pump();
  EXPECT_NEAR(t.globalRect(test::byKey(valueKey(0))).top, 0, 1e-6);
  EXPECT_NEAR(t.globalRect(test::byKey(valueKey(1))).top, 90, 1e-6);
  EXPECT_NEAR(c.offset(), 0, 1e-6);
}

namespace {
struct Host : StatefulView {
  std::shared_ptr<std::vector<QString>> labels;
  explicit Host(std::shared_ptr<std::vector<QString>> l) : labels(std::move(l)) {}
  std::unique_ptr<StateBase> createState() const override;
};
struct Item : StatelessView {
  QString text;
  explicit Item(QString t) : text(std::move(t)) {}
  ViewPtr build(BuildContext&) const override { return mk<SizedBox>(-1, 50, mk<Text>(text)); }
  bool operator==(const Item& o) const { return o.text == text; }
};
struct HostState : State<Host> {
  std::map<int, ViewPtr> cache;
  ViewPtr build(BuildContext&) override {
    auto l = view().labels;
    auto* self = this;
    return ListView::builder(int(l->size()), [l, self](BuildContext&, int i) -> ViewPtr {
      // Rows whose data did not change reuse their view object, so they skip rebuilding.
      auto it = self->cache.find(i);
      if (it != self->cache.end() && static_cast<const Item&>(*it->second).text == (*l)[size_t(i)]) return it->second;
      ViewPtr v = mk<Item>((*l)[size_t(i)]);
      self->cache[i] = v;
      return v;
    }, 50.0);
  }
};
std::unique_ptr<StateBase> Host::createState() const { return std::make_unique<HostState>(); }
}  // namespace

TEST(Lists, ChangingOneRowRebuildsAndRepaintsOnlyThatRow) {
  Tester t({300, 500});
  auto labels = std::make_shared<std::vector<QString>>(1000, "x");
  t.pumpView(mk<Host>(labels));
  (*labels)[3] = "changed";
  auto* hs = static_cast<State<Host>*>(static_cast<StatefulElement*>(t.element(test::byType<Host>()))->state());
  hs->setState();
  t.pump();
  auto st = t.binding().lastFrameStats();
  EXPECT_TRUE(t.exists(test::byText("changed")));
  // The host, the list's views down to the sliver, and one row: a handful, not every visible row.
  EXPECT_LE(st.rebuilds, 12);
  EXPECT_EQ(st.repaints, 1);
  EXPECT_LE(st.rasterArea, 300.0 * 50 + 1);
}

TEST(Scrolling, DragWheelAndFlingMoveThePosition) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  t.pumpView(ListView::builder(200, row, 50.0, &c));
  {
    // Drag 100 px, hold still, release: no fling.
    auto g = t.startGesture({150, 300}, PointerDeviceKind::touch);
    for (int i = 1; i <= 10; ++i) {
      t.loop().advance(16);
      g.moveTo({150, 300 - 10.0 * i});
    }
    t.loop().advance(100);
    g.up();
  }
  t.pumpAndSettle();
  double afterDrag = c.offset();
  EXPECT_NEAR(afterDrag, 100, 1e-6);
  t.scroll({150, 200}, {0, 120});
  t.pump();
  EXPECT_NEAR(c.offset(), afterDrag + 120, 1e-6);
  t.scroll({150, 200}, {0, -1e6});  // clamped at the start
  t.pump();
  EXPECT_EQ(c.offset(), 0);
  // A fling travels further than the finger did.
  t.fling(test::byType<Viewport>(), {0, -200}, 3000);
  t.pumpAndSettle();
  EXPECT_GT(c.offset(), 250);
  // A mouse drag does not scroll the list.
  double before = c.offset();
  t.dragFrom({150, 300}, {0, -100}, PointerDeviceKind::mouse, 10);
  t.pumpAndSettle();
  EXPECT_EQ(c.offset(), before);
}

TEST(Scrolling, NotificationsCarryDeltasAndDirection) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  std::vector<QString> log;
  double deltas = 0;
  auto list = ListView::builder(200, row, 50.0, &c);
  auto l = mk<NotificationListener<ScrollNotification>>([&](ScrollNotification& n) {
    if (dynamic_cast<ScrollStartNotification*>(&n)) log.push_back("start");
    if (auto* u = dynamic_cast<ScrollUpdateNotification*>(&n)) deltas += u->scrollDelta;
    if (dynamic_cast<ScrollEndNotification*>(&n)) log.push_back("end");
    if (auto* u = dynamic_cast<UserScrollNotification*>(&n)) log.push_back(u->direction == ScrollDirection::reverse ? "reverse" : u->direction == ScrollDirection::forward ? "forward" : "idle");
    return false;
  }, list);
  t.pumpView(l);
  t.scroll({150, 200}, {0, 75});
  t.pump();
  EXPECT_DOUBLE_EQ(deltas, 75);
  EXPECT_EQ(log, (std::vector<QString>{"start", "reverse", "end", "idle"}));
}

TEST(Scrolling, EnsureVisibleOutsideAnyScrollableReportsNothingScrolled) {
  Tester t({100, 100});
  BuildContext* ctx = nullptr;
  t.pumpView(mk<Builder>([&](BuildContext& c) -> ViewPtr {
    ctx = &c;
    return SizedBox::shrink();
  }));
  ASSERT_TRUE(ctx);
  auto f = Scrollable::ensureVisible(*ctx);
  ASSERT_TRUE(f.isDone());
  EXPECT_FALSE(f.get());
}

TEST(Scrolling, AnimateToAndEnsureVisible) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  t.pumpView(ListView::builder(200, row, 50.0, &c));
  auto f = c.animateTo(500, ms(300));
  t.pump();  // the first frame starts the clock
  t.pump(ms(150));
  EXPECT_GT(c.offset(), 0);
  EXPECT_LT(c.offset(), 500);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(c.offset(), 500);
  EXPECT_TRUE(f.isDone());
  // Reveal row 20 at the end of the viewport.
  auto* target = t.element(test::byKey(valueKey(12)));
  c.position().ensureVisible(target->renderObjectBelow(), 1.0);
  t.pump();
  EXPECT_NEAR(t.globalRect(test::byKey(valueKey(12))).bottom, 400, 1e-6);
}

TEST(Scrolling, PositionStaysInRangeWhenContentShrinks) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  t.pumpView(ListView::builder(200, row, 50.0, &c));
  c.jumpTo(5000);
  t.pump();
  t.pumpView(ListView::builder(10, row, 50.0, &c));
  EXPECT_DOUBLE_EQ(c.offset(), 100);  // 10 rows of 50 in 400
  t.pumpView(ListView::builder(3, row, 50.0, &c));
  EXPECT_DOUBLE_EQ(c.offset(), 0);
}

TEST(Scrolling, TapsHitTheRowUnderThePointerAfterScrolling) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  int tapped = -1;
  auto b = [&](BuildContext&, int i) -> ViewPtr {
    auto g = mk<GestureDetector>(mk<SizedBox>(-1, 50));
    g->behavior = HitTestBehavior::opaque;
    g->onTap = [&tapped, i] { tapped = i; };
    return g;
  };
  t.pumpView(ListView::builder(100, b, 50.0, &c));
  c.jumpTo(275);
  t.pump();
  t.tapAt({100, 10});  // 275 + 10 = 285: row 5
  EXPECT_EQ(tapped, 5);
}

// A list's insets stay on the sides they name when the list runs bottom-up: the bottom inset below
// its first row at the start, the top inset above its last row at the end; rows are hit where
// they are drawn.
TEST(Scrolling, InsetsOfABottomUpListStayOnTheSidesTheyName) {
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "bottom-up" : "top-down");
    ScrollController c;  // outlives the tester
    Tester t({300, 400});
    int tapped = -1;
    auto b = [&](BuildContext&, int i) -> ViewPtr {
      auto g = mk<GestureDetector>(keyed(valueKey(i), mk<SizedBox>(-1, 50)));
      g->behavior = HitTestBehavior::opaque;
      g->onTap = [&tapped, i] { tapped = i; };
      return g;
    };
    auto list = ListView::builder(20, b, 50.0, &c, EdgeInsets::only(0, 30, 0, 10));
    list->reverse = reverse;
    t.pumpView(list);
    EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), 20 * 50 + 40 - 400);
    const Rect first = t.globalRect(test::byKey(valueKey(0)));
    if (reverse) EXPECT_DOUBLE_EQ(first.bottom, 400 - 10);
    else EXPECT_DOUBLE_EQ(first.top, 30);
    t.tapAt(first.center());
    EXPECT_EQ(tapped, 0);
    c.jumpTo(c.position().maxScrollExtent());
    t.pump();
    const Rect last = t.globalRect(test::byKey(valueKey(19)));
    if (reverse) EXPECT_DOUBLE_EQ(last.top, 30);
    else EXPECT_DOUBLE_EQ(last.bottom, 400 - 10);
    t.tapAt(last.center());
    EXPECT_EQ(tapped, 19);
  }
}

TEST(Scrollbar, ShowsWhileScrollingAndFadesAfter) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  auto sb = mk<RawScrollbar>(&c, ListView::builder(100, row, 50.0, &c));
  sb->thumbColor = colors::red;
  t.pumpView(sb);
  auto redOnTrack = [&] { return test::fractionMatching(t.renderToImage(), Rect::fromLTWH(292, 0, 6, 400), colors::red, 0.1); };
  EXPECT_EQ(redOnTrack(), 0);
  t.scroll({150, 200}, {0, 500});
  t.pump();
  t.pump();
  EXPECT_GT(redOnTrack(), 0.005);
  t.pump(ms(1000));
  EXPECT_GT(redOnTrack(), 0.005);  // still shown before 1200 ms
  t.pump(ms(300));
  t.pumpAndSettle();
  EXPECT_EQ(redOnTrack(), 0);
}

// Held visible (the pointer over the content), the thumb shows at once, stays while held and fades
// its own delay after it is let go, over its own time.
TEST(Scrollbar, AHeldThumbFadesItsDelayAfterItIsLetGo) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  auto bar = [&](bool held) {
    auto sb = mk<RawScrollbar>(&c, ListView::builder(100, row, 50.0, &c));
    sb->thumbColor = colors::red;
    sb->thumbVisibility = held;
    sb->fadeDelayMs = 600;
    sb->fadeDurationMs = 300;
    return sb;
  };
  auto redOnTrack = [&] { return test::fractionMatching(t.renderToImage(), Rect::fromLTWH(292, 0, 6, 400), colors::red, 0.1); };
  t.pumpView(bar(false));
  EXPECT_EQ(redOnTrack(), 0);
  t.pumpView(bar(true));
  t.pumpAndSettle();
  EXPECT_GT(redOnTrack(), 0.005);
  t.pump(ms(2000));
  EXPECT_GT(redOnTrack(), 0.005);  // held: no fade
  t.pumpView(bar(false));
  t.pump(ms(550));
  EXPECT_GT(redOnTrack(), 0.005);  // still shown before 600 ms
  t.pump(ms(100));
  t.pump(ms(320));
  t.pump();
  EXPECT_EQ(redOnTrack(), 0);  // gone 300 ms later
}

// The red run of the thumb down the bar's column: its top and bottom (none when not painted).
std::optional<std::pair<int, int>> thumbSpan(const QImage& img, int x) {
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    const QColor c = img.pixelColor(x, y);
    if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  if (top < 0) return std::nullopt;
  return std::make_pair(top, bottom + 1);
}

// A reversed list starts at the bottom: its thumb rests at the track's far end at offset 0 and
// reaches the track's start at the end of the content, the track keeping clear of the insets at
// both ends; dragging the thumb up scrolls towards the content's end.
TEST(Scrollbar, AReversedViewsThumbStartsAtTheFarEndInsideTheInsets) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  auto bar = [&] {
    auto list = ListView::builder(100, row, 50.0, &c);
    list->reverse = true;
    auto sb = mk<RawScrollbar>(&c, list);
    sb->thumbColor = colors::red;
    sb->thumbVisibility = true;
    sb->minThumbLength = 40;
    sb->mainAxisMargin = 0;
    sb->leadingInset = 80;
    sb->trailingInset = 40;
    return sb;
  };
  t.pumpView(bar());
  t.pumpView(bar());  // built again once the position has its metrics
  t.pumpAndSettle();
  auto span = thumbSpan(t.renderToImage(), 295);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->second, 360);  // at offset 0: just above the trailing inset
  EXPECT_EQ(span->first, 320);
  c.jumpTo(c.position().maxScrollExtent());
  t.pumpAndSettle();
  span = thumbSpan(t.renderToImage(), 295);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->first, 80);  // at the end: just below the leading inset
  c.jumpTo(0);
  t.pumpAndSettle();
  t.dragFrom({295, 340}, {0, -100}, PointerDeviceKind::mouse);
  t.pumpAndSettle();
  EXPECT_GT(c.position().pixels(), 1000);  // up the track is towards the content's end
}

TEST(Grids, PlaceChildrenByColumnCount) {
  Tester t({300, 400});
  SliverChildBuilderDelegate d;
  d.childCount = 30;
  d.builder = [](BuildContext&, int i) -> ViewPtr { return keyed(valueKey(i), mk<ColoredBox>(colors::blue)); };
  auto g = mk<SliverGrid>(d);
  g->crossAxisCount = 3;
  g->mainAxisSpacing = 10;
  g->crossAxisSpacing = 15;
  t.pumpView(mk<CustomScrollView>(Views{g}));
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(4))), Rect::fromLTWH(105, 100, 90, 90));
}

// A grid outside the cache window builds no cell, above or below it, and still takes its whole
// extent, so that what follows keeps its place while the grid scrolls far away. (In one group:
// the group hands the slivers below the window no cache.)
TEST(Grids, BuildNothingOutsideTheCacheWindowAndKeepTheirExtent) {
  ScrollController c;  // outlives the tester
  Tester t({300, 400});
  int built = 0;
  auto grid = [&built](int tag) {
    SliverChildBuilderDelegate d;
    d.childCount = 30;
    d.builder = [&built, tag](BuildContext&, int i) -> ViewPtr {
      ++built;
      return keyed(valueKey(tag * 100 + i), mk<ColoredBox>(colors::blue));
    };
    auto g = mk<SliverGrid>(d);
    g->crossAxisCount = 3;
    g->mainAxisExtent = 50;  // 10 rows: 500 px
    return g;
  };
  auto gap = [](double h) { return mk<SliverToBoxAdapter>(mk<SizedBox>(-1, h)); };
  auto view = mk<CustomScrollView>(Views{mk<SliverMainAxisGroup>(Views{gap(2000), grid(1), gap(3000), grid(2), gap(100)})});
  view->controller = &c;
  t.pumpView(view);
  EXPECT_EQ(built, 0);  // both grids lie below the window
  EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), 2000 + 500 + 3000 + 500 + 100 - 400);
  c.jumpTo(2100);
  t.pump();
  EXPECT_TRUE(t.exists(test::byKey(valueKey(100 + 6))));  // row 2, at the top of the window
  EXPECT_FALSE(t.exists(test::byKey(valueKey(200))));
  c.jumpTo(5600);  // the first grid far above, the second in view
  t.pump();
  EXPECT_FALSE(t.exists(test::byKey(valueKey(100 + 29))));
  EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), 5700);
  EXPECT_DOUBLE_EQ(c.position().pixels(), 5600);
  // Row 7 of the second grid starts at 5500 + 350, 250 below the top of the window.
  EXPECT_EQ(t.globalRect(test::byKey(valueKey(200 + 21))).top, 250);
}

namespace {
struct Tally : StatefulView {
  std::unique_ptr<StateBase> createState() const override;
};
struct TallyState : State<Tally> {
  int n = 0;
  ViewPtr build(BuildContext&) override { return mk<SizedBox>(-1, 50); }
};
std::unique_ptr<StateBase> Tally::createState() const { return std::make_unique<TallyState>(); }
}  // namespace

TEST(Lists, KeepAliveRowsKeepTheirStateOffscreen) {
  for (bool fixed : {true, false}) {
    ScrollController c;  // outlives the tester
    Tester t({300, 400});
    auto b = [](BuildContext&, int i) -> ViewPtr {
      ViewPtr v = keyed(valueKey(i), mk<Tally>());
      return i == 0 ? ViewPtr(KeepAlive(true, v)) : v;
    };
    t.pumpView(ListView::builder(500, b, fixed ? std::optional<double>(50) : std::nullopt, &c));
    t.state<TallyState>(test::byKey(valueKey(0)))->n = 5;
    t.state<TallyState>(test::byKey(valueKey(1)))->n = 7;
    c.jumpTo(5000);
    t.pump();
    EXPECT_TRUE(t.exists(test::byKey(valueKey(0)))) << fixed;   // kept, not painted
    EXPECT_FALSE(t.exists(test::byKey(valueKey(1)))) << fixed;  // collected
    EXPECT_TRUE(t.exists(test::byKey(valueKey(100)))) << fixed;
    c.jumpTo(0);
    t.pump();
    EXPECT_EQ(t.state<TallyState>(test::byKey(valueKey(0)))->n, 5) << fixed;
    EXPECT_EQ(t.state<TallyState>(test::byKey(valueKey(1)))->n, 0) << fixed;
    EXPECT_NEAR(t.globalRect(test::byKey(valueKey(1))).top, 50, 1e-6) << fixed;
  }
}

namespace {
// Asks the enclosing list item to stay while `keep` is set.
struct Holder : StatefulView {
  explicit Holder(bool keep) : keep(keep) {}
  bool keep;
  std::unique_ptr<StateBase> createState() const override;
};
struct HolderState : State<Holder> {
  int n = 0;
  std::shared_ptr<KeepAliveHandle> handle;
  void didChangeDependencies() override { sync(); }
  void didUpdateView(const View&) override { sync(); }
  void sync() {
    if (view().keep && !handle) handle = requestKeepAlive(context());
    if (!view().keep && handle) {
      handle->release();
      handle.reset();
    }
  }
  ViewPtr build(BuildContext&) override { return mk<SizedBox>(-1, 50); }
};
std::unique_ptr<StateBase> Holder::createState() const { return std::make_unique<HolderState>(); }
}  // namespace

TEST(Lists, ADescendantKeepsItsItemAliveUntilItLetsGo) {
  for (bool fixed : {true, false}) {
    ScrollController c;
    Tester t({300, 400});
    auto keep = std::make_shared<bool>(true);
    auto b = [keep](BuildContext&, int i) -> ViewPtr {
      // The request comes from below the item's own wrappers.
      if (i == 0) return keyed(valueKey(i), mk<Padding>(EdgeInsets{}, mk<Holder>(*keep)));
      return keyed(valueKey(i), mk<SizedBox>(-1, 50));
    };
    auto list = [&] { return ListView::builder(500, b, fixed ? std::optional<double>(50) : std::nullopt, &c); };
    t.pumpView(list());
    t.state<HolderState>(test::byType<Holder>())->n = 5;
    c.jumpTo(5000);
    t.pump();
    EXPECT_TRUE(t.exists(test::byKey(valueKey(0)))) << fixed;
    EXPECT_FALSE(t.exists(test::byKey(valueKey(1)))) << fixed;
    c.jumpTo(0);
    t.pump();
    EXPECT_EQ(t.state<HolderState>(test::byType<Holder>())->n, 5) << fixed;

    // Let go while out of view: the item goes at the next layout.
    c.jumpTo(5000);
    t.pump();
    *keep = false;
    t.pumpView(list());
    t.pump();
    EXPECT_FALSE(t.exists(test::byKey(valueKey(0)))) << fixed;
    EXPECT_NE(requestKeepAlive(*t.element(test::byKey(valueKey(100)))), nullptr) << fixed;
  }
  // Outside a lazy list there is nothing to keep.
  Tester t({100, 100});
  t.pumpView(mk<Holder>(true));
  EXPECT_EQ(t.state<HolderState>(test::byType<Holder>())->handle, nullptr);
}

namespace {
// Records what the scrollable told it, and clamps the first offset into the content.
class ProbeController : public ScrollController {
 public:
  using ScrollController::ScrollController;
  using ScrollController::createScrollPosition;
  std::unique_ptr<ScrollPosition> createScrollPosition(PhysicsPtr physics, double initial, const ScrollContext& c) override {
    seen.push_back(c.axisDirection);
    hadContext = c.context != nullptr;
    struct FirstInRange : ScrollPosition {
      using ScrollPosition::ScrollPosition;
      bool applyContentDimensions(double mn, double mx) override {
        if (!hasContentDimensions() && pixels() > mx) {
          correctPixels(mx);
          return false;
        }
        return ScrollPosition::applyContentDimensions(mn, mx);
      }
    };
    return std::make_unique<FirstInRange>(std::move(physics), initial);
  }
  std::vector<AxisDirection> seen;
  bool hadContext = false;
};
}  // namespace

TEST(Scrolling, ControllersLearnTheAxisAndPositionsCanCorrectTheirFirstLayout) {
  ProbeController c(1e9);
  Tester t({300, 400});
  auto v = ListView::builder(40, row, 50.0, &c);
  v->reverse = true;
  t.pumpView(v);
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0], AxisDirection::up);
  EXPECT_TRUE(c.hadContext);
  EXPECT_DOUBLE_EQ(c.position().pixels(), 40 * 50.0 - 400);
  EXPECT_TRUE(t.exists(test::byText("Row 39")));
  // Offsets near the largest double lay out without overflowing the row arithmetic.
  ProbeController far(std::numeric_limits<double>::max());
  Tester t2({300, 400});
  t2.pumpView(ListView::builder(40, row, 50.0, &far));
  EXPECT_DOUBLE_EQ(far.position().pixels(), 40 * 50.0 - 400);
}

TEST(Layout, LayoutBuilderBuildsFromTheConstraints) {
  Tester t({300, 100});
  int builds = 0;
  auto lb = mk<LayoutBuilder>([&](BuildContext&, const BoxConstraints& c) -> ViewPtr {
    ++builds;
    return mk<Text>(c.maxWidth > 200 ? "wide" : "narrow");
  });
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(250, 50, lb)));
  EXPECT_TRUE(t.exists(test::byText("wide")));
  t.pumpView(mk<Align>(Alignment::topLeft(), mk<SizedBox>(150, 50, lb)));
  EXPECT_TRUE(t.exists(test::byText("narrow")));
  int b = builds;
  t.pump();
  EXPECT_EQ(builds, b);  // same constraints: no build
}

namespace {
struct Kept : StatefulView {
  std::unique_ptr<StateBase> createState() const override;
};
struct KeptState : State<Kept> {
  ViewPtr build(BuildContext&) override { return SizedBox::shrink(); }
};
std::unique_ptr<StateBase> Kept::createState() const { return std::make_unique<KeptState>(); }
}  // namespace

TEST(Layout, LayoutBuilderKeepsItsChildAcrossParentRebuilds) {
  // The parent hands out a new layout-builder view each time; the built child and its state stay,
  // and the builder runs again only for new constraints or a new builder.
  struct Case { bool newBuilder; double width; int extraBuilds; };
  std::vector<Case> cases = {{false, 250, 0}, {false, 150, 1}, {true, 250, 1}, {true, 150, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newBuilder << " " << c.width);
    Tester t({300, 100});
    int builds = 0;
    auto makeFn = [&]() -> LayoutBuilder::BuilderFn {
      return [&](BuildContext&, const BoxConstraints&) -> ViewPtr { ++builds; return mk<Kept>(); };
    };
    LayoutBuilder::BuilderFn fn = makeFn();
    auto tree = [&](double w) { return mk<Align>(Alignment::topLeft(), mk<SizedBox>(w, 50, mk<LayoutBuilder>(fn))); };
    t.pumpView(tree(250));
    auto* before = t.state<KeptState>(test::byState<KeptState>());
    ASSERT_NE(before, nullptr);
    int b = builds;
    if (c.newBuilder) fn = makeFn();
    t.pumpView(tree(c.width));
    EXPECT_EQ(builds, b + c.extraBuilds);
    ASSERT_TRUE(t.exists(test::byState<KeptState>()));
    EXPECT_EQ(t.state<KeptState>(test::byState<KeptState>()), before);
  }
}

TEST(Pages, PageViewSnapsToPagesAndKeepsThePageOnResize) {
  PageController pc(2);  // outlives the tester
  Tester t({200, 100});
  std::vector<int> changes;
  auto pv = mk<PageView>(5, [](BuildContext&, int i) -> ViewPtr { return mk<Text>("page " + QString::number(i)); }, &pc);
  pv->onPageChanged = [&](int p) { changes.push_back(p); };
  t.pumpView(pv);
  EXPECT_DOUBLE_EQ(pc.page(), 2);
  EXPECT_TRUE(t.exists(test::byText("page 2")));
  // A short slow drag springs back; a fling moves one page.
  t.fling(test::byType<Viewport>(), {-60, 0}, 1000);
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(pc.page(), 3);
  EXPECT_EQ(changes, std::vector<int>{3});
  t.setSize({300, 100});
  t.pump();
  EXPECT_DOUBLE_EQ(pc.page(), 3);
  EXPECT_DOUBLE_EQ(pc.offset(), 900);
  pc.animateToPage(0, ms(200));
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(pc.page(), 0);
}

// A wheel over a pager inside a vertical list: a vertical step scrolls the list and never moves the
// pager (at the list's start neither); a horizontal step turns one page and the pager settles on it;
// a press that stops a settling pager and lets go leaves it on a page. A row of chips under a plain
// mouse still takes a vertical wheel when nothing vertical around it can move.
TEST(Pages, AWheelOverAPagerScrollsTheListAroundItAndThePagerSettlesOnAPage) {
  ScrollController outer;  // outlive the tester
  PageController pages;
  ScrollController chips;
  Tester t({200, 300});
  auto page = [](BuildContext&, int i) -> ViewPtr { return mk<Text>("tab " + QString::number(i)); };
  t.pumpView(ListView::children(Views{mk<SizedBox>(200, 200, mk<PageView>(3, page, &pages)), mk<SizedBox>(200, 400)}, &outer));
  t.scroll({100, 100}, {0, 60});
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(outer.offset(), 60);
  EXPECT_DOUBLE_EQ(pages.offset(), 0);
  t.scroll({100, 100}, {0, -1000});
  t.pumpAndSettle();
  ASSERT_DOUBLE_EQ(outer.offset(), 0);

  struct Step { double dx; double page; };
  for (const Step& s : std::vector<Step>{{30, 1}, {5, 2}, {40, 2}, {-30, 1}}) {
    t.scroll({100, 50}, {s.dx, 0});
    t.pumpAndSettle();
    EXPECT_DOUBLE_EQ(pages.page(), s.page) << "after a step of " << s.dx;
  }
  // The list at its start: a vertical step up moves nothing.
  t.scroll({100, 50}, {0, -60});
  t.pumpAndSettle();
  EXPECT_DOUBLE_EQ(outer.offset(), 0);
  EXPECT_DOUBLE_EQ(pages.page(), 1);
  // A short drag springs back; stopped halfway by a press and let go, the pager is on a page again.
  {
    auto drag = t.startGesture({150, 50}, PointerDeviceKind::touch);
    for (int i = 1; i <= 6; ++i) {
      t.loop().advance(16);
      drag.moveTo({150 - 10.0 * i, 50});
    }
    drag.up();
  }
  t.pump(ms(16));
  t.pump(ms(16));
  ASSERT_GT(std::abs(pages.page() - std::round(pages.page())), 0.02) << "no spring to stop";
  auto press = t.startGesture({100, 50}, PointerDeviceKind::touch);
  t.pump(ms(50));
  press.up();
  t.pumpAndSettle();
  EXPECT_NEAR(pages.page(), std::round(pages.page()), 1e-6);

  // Chips in a short list: the plain wheel moves them.
  Views row;
  for (int i = 0; i < 8; ++i) row.push_back(mk<SizedBox>(80, 40));
  auto line = ListView::children(row, &chips);
  line->scrollDirection = Axis::horizontal;
  t.pumpView(ListView::children(Views{mk<SizedBox>(200, 40, line)}));
  t.scroll({100, 20}, {0, 50});
  t.pump();
  EXPECT_DOUBLE_EQ(chips.offset(), 50);
}

TEST(Slivers, PinnedHeaderStaysOnTopOfTheContent) {
  ScrollController c;  // outlives the tester
  Tester t({200, 300});
  int headerTaps = 0, rowTaps = 0;
  auto header = mk<GestureDetector>(mk<SizedBox>(-1, 40, mk<ColoredBox>(colors::red)));
  header->onTap = [&] { ++headerTaps; };
  SliverChildBuilderDelegate d;
  d.childCount = 100;
  d.builder = [&](BuildContext&, int) -> ViewPtr {
    auto g = mk<GestureDetector>(mk<SizedBox>(-1, 50, mk<ColoredBox>(colors::blue)));
    g->onTap = [&] { ++rowTaps; };
    return g;
  };
  auto v = mk<CustomScrollView>(Views{mk<PinnedHeaderSliver>(header), mk<SliverList>(d)});
  v->controller = &c;
  t.pumpView(v);
  c.jumpTo(500);
  t.pump();
  auto img = t.renderToImage();
  EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {100, 20}), colors::red));
  EXPECT_TRUE(test::colorsClose(test::pixelAt(img, {100, 100}), colors::blue));
  t.tapAt({100, 20});
  t.tapAt({100, 100});
  EXPECT_EQ(headerTaps, 1);
  EXPECT_EQ(rowTaps, 1);
}

TEST(Lists, PrimaryScrollControllerReachesOnlyPrimaryScrollables) {
  enum class Scope { none, primary, hidden };
  struct Case { Scope scope; bool primary; bool attached; };
  std::vector<Case> cases = {{Scope::primary, true, true}, {Scope::primary, false, false},
                             {Scope::hidden, true, false}, {Scope::none, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.scope) << " " << c.primary);
    ScrollController controller;  // outlives the tester
    Tester t({300, 200});
    auto list = ListView::builder(100, row, 50.0);
    list->primary = c.primary;
    ViewPtr v = list;
    if (c.scope == Scope::hidden) v = PrimaryScrollController::none(v);
    if (c.scope != Scope::none) v = mk<PrimaryScrollController>(&controller, v);
    t.pumpView(v);
    EXPECT_EQ(controller.hasClients(), c.attached);
    if (!c.attached) continue;
    controller.jumpTo(120);
    t.pump();
    EXPECT_DOUBLE_EQ(Scrollable::of(*t.elements(test::byText("Row 3")).front())->pixels(), 120);
    // A scope with no controller detaches the position but keeps the offset.
    t.pumpView(mk<PrimaryScrollController>(nullptr, list));
    EXPECT_FALSE(controller.hasClients());
    EXPECT_DOUBLE_EQ(Scrollable::of(*t.elements(test::byText("Row 3")).front())->pixels(), 120);
  }
}

TEST(Lists, ScrollConfigurationChoosesDragDevicesAndDefaultPhysics) {
  struct Case { bool configured; bool mouseDrags; bool never; PointerDeviceKind kind; bool scrolls; };
  using K = PointerDeviceKind;
  std::vector<Case> cases = {{false, false, false, K::mouse, false}, {false, false, false, K::touch, true},
                             {true, true, false, K::mouse, true}, {true, false, true, K::touch, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.configured << c.mouseDrags << c.never << int(c.kind));
    ScrollController controller;
    Tester t({300, 200});
    ViewPtr v = ListView::builder(100, row, 50.0, &controller);
    if (c.configured) {
      ScrollBehavior b;
      if (c.mouseDrags) b.dragDevices.insert(K::mouse);
      if (c.never) b.physics = neverScrollablePhysics();
      v = mk<ScrollConfiguration>(b, v);
    }
    t.pumpView(v);
    t.drag(test::byType<Viewport>(), {0, -100}, c.kind);
    t.pumpAndSettle();
    EXPECT_EQ(controller.offset() > 50, c.scrolls) << controller.offset();
  }
}
