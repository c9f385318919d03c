// The proxies list's arithmetic: lanes and columns, group offsets over lanes, the scroll that
// brings a header into view, the unfold plan with its due values, and the group tabs' widths,
// centring and edge fade.
#include "verdane/views/proxies/list/group_tabs.h"
#include "verdane/views/proxies/list/proxies_list_view.h"

#include <gtest/gtest.h>

namespace ks::views {
namespace {

Group groupOf(const QString& name, int members) {
  Group g;
  g.hidden = false;  // the core reports the flag of every group
  g.name = name;
  for (int i = 0; i < members; ++i) {
    Proxy p;
    p.name = name + QString::number(i);
    g.all.append(p);
  }
  return g;
}

TEST(ProxiesListGeometry, LanesAndColumnsFollowTheWidthTheModeAndTheLayout) {
  struct Case {
    double width, spacing, inset;
    bool mobile;
    ProxiesLayout layout;
    int lanes;
    double laneWidth;
    int columns;
  } cases[] = {
      // 1,200 wide on the desktop: D = 1,160, three lanes of (1,160 - 32) / 3 - 20 = 356.
      {1200, 16, 20, false, ProxiesLayout::standard, 3, 356, 2},
      {1200, 16, 20, false, ProxiesLayout::tight, 3, 356, 3},
      {1200, 16, 20, false, ProxiesLayout::loose, 3, 356, 1},
      // A mobile view has one lane at any width.
      {1200, 8, 20, true, ProxiesLayout::standard, 1, 1140, 5},
      // Two lanes: (760 + 12) / (360 + 12) = 2.07.
      {800, 12, 20, false, ProxiesLayout::standard, 2, (760 - 12) / 2.0 - 20, 2},
      // Very narrow lanes still have 2, 3 and 1 columns.
      {60, 16, 20, false, ProxiesLayout::standard, 1, 0, 2},
      {60, 16, 20, false, ProxiesLayout::tight, 1, 0, 3},
      {60, 16, 20, false, ProxiesLayout::loose, 1, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.width);
    const auto g = ProxiesListGeometry::of(k.width, k.spacing, k.inset, k.mobile, k.layout);
    EXPECT_EQ(g.lanes, k.lanes);
    EXPECT_DOUBLE_EQ(g.laneWidth, k.laneWidth);
    EXPECT_EQ(g.columns, k.columns);
  }
  EXPECT_EQ(getProxiesColumns(ProxiesLayout::standard, 501), 3);
  EXPECT_EQ(getProxiesColumns(ProxiesLayout::standard, 500), 2);
}

TEST(GroupOffsets, GroupsGoRoundTheLanesAndOpenGroupsAddTheirRows) {
  const QList<Group> groups{groupOf("A", 5), groupOf("B", 3), groupOf("C", 0), groupOf("D", 1)};
  const double header = 60, row = 80, spacing = 16;
  struct Case {
    int lanes;
    OrderedSet<QString> open;
    std::vector<double> offsets;  // A, B, C, D
  } cases[] = {
      {1, {}, {0, 76, 152, 228}},
      // A open with 5 members over 2 columns: 3 rows and 2 more.
      {1, {"A"}, {0, 76 + 242, 152 + 242, 228 + 242}},
      // C has no members: open, it adds nothing.
      {1, {"C"}, {0, 76, 152, 228}},
      // Two lanes: A and C on the left, B and D on the right.
      {2, {"A", "B"}, {0, 0, 76 + 242, 76 + 162}},
      {3, {}, {0, 0, 0, 76}},
  };
  for (const Case& k : cases) {
    GroupOffsets o(groups, k.open, k.lanes, 2, header, row, spacing);
    SCOPED_TRACE(k.lanes);
    EXPECT_FALSE(o.isEmpty());
    EXPECT_DOUBLE_EQ(o.offsetOf("A"), k.offsets[0]);
    EXPECT_DOUBLE_EQ(o.offsetOf("B"), k.offsets[1]);
    EXPECT_DOUBLE_EQ(o.offsetOf("C"), k.offsets[2]);
    EXPECT_DOUBLE_EQ(o.offsetOf("D"), k.offsets[3]);
  }
  EXPECT_DOUBLE_EQ(GroupOffsets(groups, {}, 1, 2, header, row, spacing).offsetOf("missing"), 0);
  EXPECT_TRUE(GroupOffsets().isEmpty());
}

TEST(ScrollToMakeVisible, AHeaderAboveLandsAtTheTopAndOneBelow24AboveTheBottom) {
  struct Case {
    double pixels, viewport, start, end;
    std::optional<double> target;
  } cases[] = {
      {100, 500, 200, 260, std::nullopt},  // in view
      {1000, 500, 300, 360, 300},          // above: its top at the top
      {0, 500, 900, 960, 960 - 500 + 24},  // below: its bottom 24 above the bottom
      {100, 500, 80, 140, 80},             // cut at the top: nearer to show its top
      {100, 500, 570, 630, 630 - 500 + 24},  // cut at the bottom
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.start);
    EXPECT_EQ(scrollToMakeVisible(k.pixels, k.viewport, k.start, k.end), k.target);
  }
}

TEST(UnfoldPlan, TheFirstWindowUnfoldsWithTheMotionAndLaterRowsComeLateOneAStep) {
  // 200 proxies over 2 columns, rows of 80 in a window 720 high: 100 rows, 9 fit, V = 10.
  const UnfoldPlan big = UnfoldPlan::of(200, 2, 80, 720);
  EXPECT_EQ(big.rows, 100);
  EXPECT_EQ(big.visibleRows, 10);
  EXPECT_DOUBLE_EQ(big.extent, 800);
  struct Due {
    int row;
    double due;
  } dues[] = {{0, 0.9}, {4, 0.5}, {9, 0}, {10, 0.6}, {11, 0.7}, {12, 0.8}, {13, 0.9}, {14, 0.95}, {99, 0.95}};
  for (const Due& d : dues) EXPECT_NEAR(big.dueOf(d.row, 80), d.due, 1e-9) << d.row;
  // A group that fits unfolds over all its rows and the 2-pixel gap.
  const UnfoldPlan small = UnfoldPlan::of(5, 2, 80, 720);
  EXPECT_EQ(small.visibleRows, 3);
  EXPECT_DOUBLE_EQ(small.extent, 242);
  EXPECT_EQ(UnfoldPlan::of(0, 2, 80, 720).rows, 0);
}

TEST(TabExtents, WidthsAreCappedPaddedAndAtLeastTheMinimum) {
  const TabExtents e = TabExtents::of({10, 100.2, 300}, 32, 64);
  EXPECT_EQ(e.widths, (QList<double>{64, 133, 272}));  // the wide label is cut at 240
  EXPECT_EQ(e.starts, (QList<double>{0, 72, 213}));
  EXPECT_DOUBLE_EQ(e.total(), 213 + 272);
  EXPECT_DOUBLE_EQ(TabExtents::of({}, 32, 64).total(), 0);
  // Centring: start + 16 + width / 2 - viewport / 2, clamped.
  EXPECT_DOUBLE_EQ(centredTabOffset(e, 2, 300, 0, 500), 213 + 16 + 136 - 150);
  EXPECT_DOUBLE_EQ(centredTabOffset(e, 0, 300, 0, 500), 0);
  EXPECT_DOUBLE_EQ(centredTabOffset(e, 2, 300, 0, 100), 100);
  EXPECT_DOUBLE_EQ(centredTabOffset(e, 7, 300, 0, 100), 0);
  // The trailing fade: full from 24 pixels on, half at 12, none at the end.
  EXPECT_DOUBLE_EQ(edgeFadeOf(40), 1);
  EXPECT_DOUBLE_EQ(edgeFadeOf(12), 0.5);
  EXPECT_DOUBLE_EQ(edgeFadeOf(0), 0);
}

}  // namespace
}  // namespace ks::views
