// Extents, totals and prefix sums of long lists.
#include "tessel_ui/controls/sliver_list/extent_list.h"
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace tessel;

namespace {
// Checks a list that stores one extent per item and converts between scroll offsets and item
// indexes, along with the growable array type from the same header. The helper's estimator answers
// 0 when called without an index, which makes resize ask for each item's own extent. Later tests
// change extents or the item count and check that totals and prefix sums follow.
ExtentList listOf(const std::vector<double>& extents) {
  ExtentList l;
  l.resize(int(extents.size()), [&](std::optional<int> i) { return i ? extents[size_t(*i)] : 0.0; });
  return l;
}
}  // namespace

TEST(ExtentList, OffsetsAndIndexesByTable) {
  struct Case {
    std::vector<double> extents;
    double offset;
    std::optional<int> index;
  };
  const Case cases[] = {
      {{}, 0, std::nullopt},            // empty: nothing at 0
      {{}, -5, 0},                      // below 0 is item 0, also when empty
      {{10, 0, 0, 5}, 10, 3},           // zero-extent items are passed over
      {{10, 0, 0, 5}, 9.999, 0},
      {{10, 0, 0, 5}, 15, std::nullopt},  // at the total
      {{10, 0, 0, 5}, -5, 0},
      {{10, 20, 30}, 30, 2},            // an item starting exactly at the offset wins
      {{10, 20, 30}, 29.5, 1},
  };
  for (const auto& c : cases) {
    ExtentList l = listOf(c.extents);
    EXPECT_EQ(l.indexForOffset(c.offset), c.index) << c.offset << " over " << c.extents.size();
  }
  ExtentList l = listOf({10, 0, 0, 5});
  EXPECT_EQ(l.offsetForIndex(0), 0);
  EXPECT_EQ(l.offsetForIndex(3), 10);
  // An index equal to the item count is accepted and gives the total, 10 + 0 + 0 + 5 = 15.
  EXPECT_EQ(l.offsetForIndex(4), 15);
}

TEST(ExtentList, PrefixSumsMatchARunningSumOverManyItems) {
  ExtentList l;
  l.resize(1000, [](std::optional<int> i) { return i ? 1.0 + (*i % 7) : 0.0; });
  double sum = 0;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_DOUBLE_EQ(l.offsetForIndex(i), sum) << i;
    // The extents cycle through 1 to 7, so half a unit past an item's start is still inside that
    // item, even the smallest.
    ASSERT_EQ(l.indexForOffset(sum + 0.5), i) << i;
    sum += 1.0 + (i % 7);
  }
  EXPECT_DOUBLE_EQ(l.totalExtent(), sum);
}

TEST(ExtentList, EstimatorIsAskedOnceForAUniformExtentElsePerNewItem) {
  struct Case {
    double uniform;
    int calls;
    double total;
  };
  // Only a positive answer to the call without an index is taken as uniform: 64 costs one call for
  // 100 items. Zero or a negative value costs that call plus one per item, 101 in all.
  for (const Case& c : {Case{64, 1, 6400}, Case{0, 101, 100 * 10}, Case{-1, 101, 100 * 10}}) {
    int calls = 0;
    std::vector<int> asked;
    ExtentList l;
    l.resize(100, [&](std::optional<int> i) {
      ++calls;
      if (i) asked.push_back(*i);
      return i ? 10.0 : c.uniform;
    });
    EXPECT_EQ(calls, c.calls) << c.uniform;
    EXPECT_DOUBLE_EQ(l.totalExtent(), c.total) << c.uniform;
    for (size_t k = 0; k < asked.size(); ++k) EXPECT_EQ(asked[k], int(k));
  }
}

TEST(ExtentList, CapacityDoublesAndTrimsByHalves) {
  struct Case {
    std::vector<int> lengths;
    int capacity;
  };
  // Capacity starts at 16 and ends at the smallest doubling that fits the last length: 40 needs
  // 64, cutting to 30 leaves 32, and 100 cut to 65 stays at 128 because 64 is too small.
  const Case cases[] = {
      {{}, 16}, {{17}, 32}, {{17, 16}, 16}, {{40}, 64}, {{40, 10}, 16}, {{40, 30}, 32}, {{100, 64}, 64}, {{100, 65}, 128},
  };
  for (const auto& c : cases) {
    ResizableFloat64List l;
    for (int n : c.lengths) l.resizeWithDefault(n, 1);
    EXPECT_EQ(l.capacity(), c.capacity) << c.lengths.size();
  }
  ResizableFloat64List kept;
  kept.resizeWithDefault(40, 3);
  // The default of 9 is for added items only; the ten kept ones must still read 3.
  kept.resizeWithDefault(10, 9);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(kept[i], 3) << "kept values survive a trim";
}

TEST(ExtentList, MeasuredExtentsUpdateTotalAndSumsWithoutRebuild) {
  ExtentList l;
  l.resize(100, [](std::optional<int>) { return 64.0; });
  EXPECT_EQ(l.offsetForIndex(6), 6 * 64.0);
  ASSERT_TRUE(l.hasTree());
  // Item 5 shrinks from 64 to 30, so the total and every later offset drop by 34. It now covers
  // 320 up to 350, and offset 350 already belongs to item 6.
  l.setExtent(5, 30);
  EXPECT_TRUE(l.hasTree());
  EXPECT_DOUBLE_EQ(l.totalExtent(), 6400 - 34);
  EXPECT_DOUBLE_EQ(l.offsetForIndex(6), 6 * 64.0 - 34);
  EXPECT_EQ(l.indexForOffset(5 * 64.0 + 29.9), 5);
  EXPECT_EQ(l.indexForOffset(5 * 64.0 + 30), 6);
  // A change of count drops the tree; kept items keep their measurements.
  l.resize(120, [](std::optional<int>) { return 64.0; });
  EXPECT_FALSE(l.hasTree());
  EXPECT_EQ(l.extentAt(5), 30);
  // The 20 new items add 1280 to 6366, giving 7646.
  EXPECT_DOUBLE_EQ(l.totalExtent(), 120 * 64.0 - 34);
}

TEST(ExtentList, ShrinkingRecomputesTheTotalAndSnapsDriftToZero) {
  for (int keep : {1, 3, 9}) {  // fewer removed than kept, and the other way round
    ExtentList l = listOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    l.resize(keep, [](std::optional<int>) { return 0.0; });
    EXPECT_DOUBLE_EQ(l.totalExtent(), keep * (keep + 1) / 2.0) << keep;
  }
  ExtentList l = listOf({0.1, 0.2});
  l.setExtent(1, 0);
  l.setExtent(0, 3e-11);  // the running total drifts to about 3e-11
  // Exact equality is intended: a tiny leftover total must be reported as 0, not merely close to
  // it.
  EXPECT_EQ(l.totalExtent(), 0.0);
}
