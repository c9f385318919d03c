// Slivers side by side in lanes, slivers built from their constraints, the one-child sliver base
// with its kept clip layer, and a lazy list told its whole extent by its delegate.
#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/rendering/hit_test.h"
#include "platform/toolkit/rendering/layer.h"
#include "platform/toolkit/rendering/painting_context.h"
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/decorated_box.h"
#include "platform/toolkit/widgets/element.h"
#include "platform/toolkit/widgets/gesture_detector.h"
#include "platform/toolkit/widgets/layout_builder.h"
#include "platform/toolkit/widgets/repaint_boundary.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/sliver_lanes.h"
#include "platform/toolkit/widgets/sliver_list.h"
#include "platform/toolkit/widgets/sliver_multi_box.h"
#include "platform/toolkit/widgets/sliver_proxy.h"
#include "platform/toolkit/widgets/sliver_to_box_adapter.h"
#include "platform/toolkit/widgets/text.h"
#include "platform/toolkit/widgets/viewport.h"
#include <gtest/gtest.h>
#include <optional>

using namespace tk;
using tk::test::Tester;

namespace {

// A lane of `count` rows of `extent`, labelled "<lane>:<row>", counting builds and taps.
ViewPtr lane(int laneIndex, int count, double extent, int* built = nullptr, QString* tapped = nullptr) {
  // The builder below runs during layout, after lane() has returned, so it copies what it needs.
  // `built` and `tapped` stay plain pointers: the variables behind them must live as long as rows
  // can still be built or tapped.
  SliverChildBuilderDelegate d;
  d.childCount = count;
  d.builder = [=](BuildContext&, int i) -> ViewPtr {
    if (built) ++*built;
    QString label = QString::number(laneIndex) + ":" + QString::number(i);
    auto g = mk<GestureDetector>(mk<SizedBox>(-1, extent, mk<Text>(label)));
    g->onTap = [tapped, label] { if (tapped) *tapped = label; };
    return g;
  };
  // The extent given here is the height of each row's box too, so row i starts at i * extent: with
  // rows of 50, row 100 starts at 5000.
  return mk<SliverFixedExtentList>(d, extent);
}

// Reaches the render object through the viewport and takes the first sliver. The lanes must
// therefore come first in the scroll view; with another sliver there the cast gives null.
RenderSliverLanes* lanesOf(Tester& t) {
  auto* vp = dynamic_cast<RenderViewport*>(t.renderBox(test::byType<Viewport>()));
  return dynamic_cast<RenderSliverLanes*>(vp->slivers().front());
}

}  // namespace

// The gaps are taken off the width before it is divided. Two lanes in 600 with a gap of 16 get
// (600 - 16) / 2 = 292 each. Three lanes in 20 would have 20 - 32, less than nothing, and the
// extent stops at 0 instead of going negative.
TEST(SliverLanes, SharesTheWidthLessTheGapsAndScrollsAsFarAsTheLongestLane) {
  struct Case {
    int lanes;
    double width, gap, laneWidth;
  };
  for (Case k : {Case{1, 600, 16, 600}, Case{2, 600, 16, 292}, Case{3, 1160, 16, (1160 - 32) / 3.0}, Case{3, 20, 16, 0}}) {
    // Declared before the tester so that it is destroyed after it; the scroll view holds a plain
    // pointer to this controller.
    ScrollController c;
    Tester t({k.width, 400});
    Views lanes;
    // Lane i gets 10 + 10 * i rows, so the last lane is the longest and decides the scroll range.
    // With three lanes it has 30 rows, 1500 high, which leaves 1100 to scroll in a viewport of
    // 400.
    for (int i = 0; i < k.lanes; ++i) lanes.push_back(lane(i, 10 + 10 * i, 50));
    auto v = mk<CustomScrollView>(Views{mk<SliverLanes>(lanes, k.gap)});
    v->controller = &c;
    t.pumpView(v);
    SCOPED_TRACE(k.lanes);
    auto* r = lanesOf(t);
    EXPECT_DOUBLE_EQ(r->laneExtent(), k.laneWidth);
    // The longest lane holds 10 + 10·(lanes − 1) rows of 50.
    EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), std::max(0.0, (10 + 10 * (k.lanes - 1)) * 50.0 - 400));
    // Lanes without width have no cell positions worth comparing.
    if (k.laneWidth == 0) continue;
    // Each lane starts one lane width and one gap after the one before it: with two lanes in 600,
    // lane 1 starts at 292 + 16 = 308. The division by three is not exact, hence the tolerance.
    for (int i = 0; i < k.lanes; ++i) {
      Rect cell = t.globalRect(test::byText(QString::number(i) + ":0"));
      EXPECT_NEAR(cell.top, 0, 1e-9);
      EXPECT_NEAR(cell.left, i * (k.laneWidth + k.gap), 1e-6) << i;
    }
  }
}

// Both lanes write to the same `tapped` string but count their builds apart, so the label tells
// which lane a tap reached and each counter shows how lazy its own lane is.
TEST(SliverLanes, EachLaneBuildsOnlyWhatItShowsAndCachesAndTapsReachTheirLane) {
  ScrollController c;
  Tester t({600, 400});
  int built0 = 0, built1 = 0;
  QString tapped;
  auto v = mk<CustomScrollView>(Views{mk<SliverLanes>(Views{lane(0, 1000, 50, &built0, &tapped), lane(1, 1000, 50, &built1, &tapped)}, 20)});
  v->controller = &c;
  t.pumpView(v);
  // 400 visible + 250 cache: 13 rows per lane, never the thousand.
  EXPECT_LE(built0, 14);
  EXPECT_LE(built1, 14);
  // 5000 / 50 = 100, so row 100 of both lanes now starts at the top of the viewport and row 0 is
  // far beyond the cache.
  c.jumpTo(5000);
  t.pump();
  EXPECT_TRUE(t.exists(test::byText("0:100")));
  EXPECT_TRUE(t.exists(test::byText("1:100")));
  EXPECT_FALSE(t.exists(test::byText("0:0")));
  // Each lane is (600 - 20) / 2 = 290 wide, so lane 1 covers 310 to 600 and x = 590 falls in it.
  // At y = 25 the tap is in the first visible row, number 100.
  t.tapAt({600 - 10, 25});
  EXPECT_EQ(tapped, "1:100");
  // y = 75 is in the second visible row, which covers 50 to 100, hence row 101.
  t.tapAt({10, 75});
  EXPECT_EQ(tapped, "0:101");
  // The gap between the lanes reaches neither.
  tapped.clear();
  // The gap covers x from 290 to 310. The string was cleared first, since it would otherwise still
  // hold the label of the previous tap.
  t.tapAt({295, 25});
  EXPECT_TRUE(tapped.isEmpty());
}

// The scroll offset is part of the constraints, so scrolling this first sliver brings a new build,
// while a frame without any change must not.
TEST(SliverLayoutBuilder, BuildsFromTheConstraintsAgainOnlyWhenTheyChange) {
  ScrollController c;
  Tester t({300, 400});
  int builds = 0;
  std::optional<double> seen;
  auto header = mk<SliverLayoutBuilder>([&](BuildContext&, const SliverConstraints& sc) -> ViewPtr {
    ++builds;
    seen = sc.scrollOffset;
    // The label carries the offset that the builder received, so finding the text proves which
    // constraints the shown child was built from.
    return mk<SliverToBoxAdapter>(mk<SizedBox>(-1, 100, mk<Text>("offset " + QString::number(sc.scrollOffset))));
  });
  auto v = mk<CustomScrollView>(Views{header, lane(0, 100, 50)});
  v->controller = &c;
  t.pumpView(v);
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(t.exists(test::byText("offset 0")));
  EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), 100 + 100 * 50.0 - 400);
  // 40 pixels of the header, 100 high, scroll away. The rest stays visible, so the rebuilt text
  // can still be found, its top at -40.
  c.jumpTo(40);
  t.pump();
  EXPECT_EQ(builds, 2);
  EXPECT_TRUE(t.exists(test::byText("offset 40")));
  EXPECT_NEAR(t.globalRect(test::byText("offset 40")).top, -40, 1e-6);
  t.pump();
  EXPECT_EQ(builds, 2);  // same constraints, no build
  // Past the built sliver it still reports that sliver's geometry: the rows start below it.
  c.jumpTo(300);
  t.pump();
  // Row 4 starts at 100 + 4 * 50 = 300 in the content, exactly at the top of the viewport now. If
  // the header's 100 were lost once it is out of view, the row would be 100 higher.
  EXPECT_NEAR(t.globalRect(test::byText("0:4")).top, 100 + 4 * 50 - 300, 1e-6);
}

namespace {
// Draws its child through a clip kept in the base's handle, moved down by 10.
class RenderClippedShift : public RenderProxySliver {
 public:
  // The offset is set after the base layout, so nothing the base writes can replace it. paint()
  // does not read this field but repeats the 10 itself: change both together, or painting and the
  // reported position drift apart.
  void performLayout() override {
    RenderProxySliver::performLayout();
    childPaintOffset_ = 10;
  }
  void paint(PaintingContext& ctx, Offset offset) override {
    if (!child() || !geometry.visible) return;
    // The clip is 30 high in the sliver's own coordinates and the child starts at 10, so 20 pixels
    // of the child show. Handing over the base's handle is what lets the next paint take up the
    // same layer again.
    ctx.pushClipRect(needsCompositing(), offset, Rect(0, 0, constraints().crossAxisExtent, 30),
                     [this](PaintingContext& c, Offset o) { c.paintChild(child(), o + Offset(0, 10)); }, Clip::hardEdge,
                     &clipLayer());
  }
};
class ClippedShift : public SingleChildRenderObjectView {
 public:
  using SingleChildRenderObjectView::SingleChildRenderObjectView;
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override { return std::make_unique<RenderClippedShift>(); }
};
}  // namespace

// The sliver moves and clips its child in paint, yet its geometry must stay that of the child: 60
// to scroll, not 70 for the shift or 30 for the clip.
TEST(ProxySliver, PassesGeometryAndHitsThroughAndKeepsItsClipLayerAcrossFrames) {
  Tester t({300, 400});
  QString tapped;
  // A repaint boundary below makes the clip a layer of its own.
  auto g = mk<GestureDetector>(mk<SizedBox>(-1, 60, mk<ColoredBox>(colors::red)));
  g->onTap = [&] { tapped = "body"; };
  auto body = mk<SliverToBoxAdapter>(mk<RepaintBoundary>(g));
  t.pumpView(mk<CustomScrollView>(Views{mk<ClippedShift>(body)}));
  auto* vp = dynamic_cast<RenderViewport*>(t.renderBox(test::byType<Viewport>()));
  auto* r = dynamic_cast<RenderClippedShift*>(vp->slivers().front());
  ASSERT_TRUE(r);
  EXPECT_DOUBLE_EQ(r->geometry.scrollExtent, 60);
  EXPECT_NEAR(t.globalRect(test::byType<ColoredBox>()).top, 10, 1e-6);
  ASSERT_TRUE(r->clipLayer());
  // Kept as a plain address, just to compare identity after the next frame.
  ClipPathLayer* first = r->clipLayer().get();
  // Nothing has changed, so without this mark the pump would have no reason to paint the sliver,
  // and an unchanged layer would prove nothing.
  r->markNeedsPaint();
  t.pump();
  EXPECT_EQ(r->clipLayer().get(), first);
  // A tap at 15 lands 5 into the shifted child.
  t.tapAt({100, 15});
  EXPECT_EQ(tapped, "body");
  // Only the clipped 30 pixels are red.
  QImage img = t.renderToImage();
  // y = 20 lies between the child's top at 10 and the clip's end at 30. y = 50 is still within the
  // child, which reaches to 70, but below the clip.
  EXPECT_EQ(QColor(img.pixel(100, 20)), QColor(Qt::red));
  EXPECT_NE(QColor(img.pixel(100, 50)), QColor(Qt::red));
}

// Row i is 40 + 10 * i wide, which makes 2000 + 12250 = 14250 for all 50, or 285 on average. The
// list starts at rows of 40, 50 and 60, so an estimate made from them falls short.
TEST(LazyListExtent, ADelegateThatKnowsTheWholeExtentGivesTheExactScrollRangeBeforeAllRowsAreBuilt) {
  // Rows of growing widths: the average of the first few would underestimate the rest.
  auto width = [](int i) { return 40.0 + 10.0 * i; };
  double total = 0;
  for (int i = 0; i < 50; ++i) total += width(i);
  for (bool known : {false, true}) {
    ScrollController c;
    Tester t({300, 40});
    SliverChildBuilderDelegate d;
    d.childCount = 50;
    d.builder = [&](BuildContext&, int i) -> ViewPtr { return mk<SizedBox>(width(i), -1); };
    // The delegate ignores the built range passed to it and answers with the sum known beforehand.
    if (known) d.estimateMaxScrollOffset = [total](int, int, double, double) { return std::optional<double>(total); };
    auto v = mk<CustomScrollView>(Views{mk<SliverList>(d)});
    v->scrollDirection = Axis::horizontal;
    v->controller = &c;
    t.pumpView(v);
    // With the total known the range is exactly 14250 - 300 = 13950. Without it the result depends
    // on how many rows were built, so the other branch checks just that it is too small.
    if (known) EXPECT_DOUBLE_EQ(c.position().maxScrollExtent(), total - 300);
    else EXPECT_LT(c.position().maxScrollExtent(), total - 300);
  }
}
