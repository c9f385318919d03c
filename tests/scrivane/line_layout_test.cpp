/*
 * Tests the layout that converts between line numbers and vertical offsets when lines may wrap to
 * several rows or be folded away. With nothing measured or hidden, the layout reports itself
 * uniform; the early tests move it out of that state by measuring or folding and back by splicing,
 * unfolding or invalidating. The last test applies the same random changes to the layout and to a
 * plain pair of vectors, then compares offsets and line lookups after each step.
 */
#include "scrivane/line_layout.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace scrivane {
namespace {

constexpr double kRow = 16.8;  // 14 px at height 1.2

// The same answers computed the slow way, line by line, as the reference.
struct Reference {
  // Heights in rows, not pixels. A hidden line keeps its value here, so unfolding brings its
  // height back.
  std::vector<double> rows;
  std::vector<bool> hidden;
  // A line past the end gives the total height.
  double top(int64_t line) const {
    double s = 0;
    for (int64_t i = 0; i < line && i < int64_t(rows.size()); ++i) s += hidden[size_t(i)] ? 0 : rows[size_t(i)];
    return s * kRow;
  }
  int64_t at(double y) const {
    int64_t last = -1;
    for (int64_t i = 0; i < int64_t(rows.size()); ++i) {
      if (hidden[size_t(i)]) continue;
      last = i;
      if (y < top(i) + rows[size_t(i)] * kRow) return i;
    }
    return last < 0 ? 0 : last;
  }
};

TEST(ViewLineLayout, UniformArithmeticAndEdgeQueries) {
  ViewLineLayout empty(kRow, 1);
  EXPECT_DOUBLE_EQ(empty.totalHeight(), kRow);  // an empty document has one line
  EXPECT_EQ(empty.lineAt(-50), 0);
  EXPECT_EQ(empty.lineAt(1e9), 0);

  ViewLineLayout l(kRow, 1000);
  EXPECT_TRUE(l.uniform());
  EXPECT_DOUBLE_EQ(l.lineTop(100), 1680);
  EXPECT_EQ(l.lineAt(1680), 100);
  EXPECT_EQ(l.lineAt(1679.9), 99);
  EXPECT_EQ(l.lineAt(1e9), 999);
  EXPECT_EQ(l.nextVisible(5000), 999);
  // The tree answers as the formula does once a line is measured at one row.
  l.setRows(3, 1);
  EXPECT_FALSE(l.uniform());
  EXPECT_NEAR(l.lineTop(100), 1680, 1e-9);
  EXPECT_EQ(l.lineAt(1680), 100);
  EXPECT_EQ(l.lineAt(-3), 0);
  EXPECT_EQ(l.lineAt(1e9), 999);

  ViewLineLayout none(kRow, 0);
  EXPECT_EQ(none.lineAt(10), 0);
  EXPECT_EQ(none.nextVisible(3), 0);
  EXPECT_DOUBLE_EQ(none.totalHeight(), 0);
}

TEST(ViewLineLayout, FoldedLinesOwnNoRowsAndUnfoldingReturnsToUniform) {
  ViewLineLayout l(kRow, 20);
  l.setHiddenRanges({{10, 5}});  // a fold with header 4 through line 9
  EXPECT_FALSE(l.uniform());
  EXPECT_DOUBLE_EQ(l.lineTop(10), l.lineTop(5));
  for (double y = 0; y < l.totalHeight(); y += 2) {
    int64_t line = l.lineAt(y);
    EXPECT_FALSE(line >= 5 && line <= 9) << y;
  }
  EXPECT_EQ(l.lineAt(l.lineTop(5)), 10);
  EXPECT_EQ(l.nextVisible(6), 10);
  EXPECT_EQ(l.nextVisible(4), 4);
  EXPECT_DOUBLE_EQ(l.totalHeight(), 15 * kRow);
  // Ranges are clamped to the document.
  l.setHiddenRanges({{99, 18}, {2, -4}});
  EXPECT_EQ(l.hiddenCount(), 4);
  l.setHiddenRanges({});
  EXPECT_TRUE(l.uniform());
  EXPECT_DOUBLE_EQ(l.totalHeight(), 20 * kRow);
}

TEST(ViewLineLayout, SpliceKeepsMeasurementsAroundAnEditAndCountsTheEstimateForNewLines) {
  ViewLineLayout l(kRow, 20);
  l.setEstimate(1.5);
  for (int i = 0; i < 20; ++i) l.setRows(i, i % 3 + 1);
  // Three lines inserted at line 10: line 10 becomes lines 10..13.
  l.splice(10, 1, 4);
  EXPECT_EQ(l.lineCount, 23);
  for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(l.rowsOf(i), i % 3 + 1) << i;
  for (int i = 10; i < 14; ++i) {
    EXPECT_FALSE(l.isMeasured(i));
    EXPECT_DOUBLE_EQ(l.rowsOf(i), 1.5);
  }
  for (int i = 14; i < 23; ++i) EXPECT_DOUBLE_EQ(l.rowsOf(i), (i - 3) % 3 + 1) << i;
  // Splicing away the last measured and hidden lines resets to uniform.
  ViewLineLayout m(kRow, 10);
  m.setRows(4, 3);
  m.splice(3, 3, 1);
  EXPECT_TRUE(m.uniform());
  EXPECT_EQ(m.lineCount, 8);
  // In uniform mode only the count moves.
  m.splice(0, 1, 3);
  EXPECT_TRUE(m.uniform());
  EXPECT_EQ(m.lineCount, 10);
}

TEST(ViewLineLayout, EstimateAndInvalidation) {
  ViewLineLayout l(kRow, 10);
  l.setEstimate(2);
  EXPECT_DOUBLE_EQ(l.totalHeight(), 20 * kRow);
  l.setEstimate(0);  // ignored
  l.setEstimate(-1);
  EXPECT_DOUBLE_EQ(l.estimate, 2);
  EXPECT_TRUE(l.setRows(0, 5));
  // The result tells whether the height changed.
  EXPECT_FALSE(l.setRows(0, 5));
  l.setEstimate(3);  // only unmeasured lines follow
  EXPECT_DOUBLE_EQ(l.totalHeight(), (5 + 9 * 3) * kRow);
  l.invalidateAll();
  EXPECT_TRUE(l.uniform());
  l.setHiddenRanges({{3, 1}});
  l.setRows(5, 4);
  l.invalidateAll();  // hidden lines stay hidden
  EXPECT_FALSE(l.uniform());
  EXPECT_EQ(l.measuredCount(), 0);
  EXPECT_TRUE(l.isHidden(2));
  EXPECT_DOUBLE_EQ(l.totalHeight(), 8 * 3 * kRow);
  l.reset(4);
  EXPECT_TRUE(l.uniform());
  EXPECT_DOUBLE_EQ(l.estimate, 3);  // reset keeps the estimate
}

// Random rows, folds and splices against the line-by-line reference.
TEST(ViewLineLayout, AgreesWithTheReferenceThroughRandomChanges) {
  std::mt19937 rng(42);
  ViewLineLayout l(kRow, 50);
  Reference ref{std::vector<double>(50, 1.0), std::vector<bool>(50, false)};
  for (int step = 0; step < 400; ++step) {
    int op = int(rng() % 4);
    int64_t n = l.lineCount;
    // A splice can remove both of the last two lines, and a modulo by zero must not follow.
    if (op == 0 && n > 0) {
      int64_t line = rng() % n;
      double rows = double(rng() % 4 + 1);
      l.setRows(line, rows);
      ref.rows[size_t(line)] = rows;
    } else if (op == 1 && n > 2) {
      // The range spans 0 to 5 lines, cut at the document's end.
      int64_t s = rng() % n, e = std::min<int64_t>(n, s + rng() % 6);
      l.setHiddenRanges({{e, s}});
      for (int64_t i = 0; i < n; ++i) ref.hidden[size_t(i)] = i >= s && i < e;
    } else if (op == 2 && n > 1) {
      int64_t s = rng() % n, removed = std::min<int64_t>(n - s, rng() % 3), inserted = rng() % 3;
      l.splice(s, removed, inserted);
      ref.rows.erase(ref.rows.begin() + s, ref.rows.begin() + s + removed);
      ref.hidden.erase(ref.hidden.begin() + s, ref.hidden.begin() + s + removed);
      // Inserted lines start unmeasured and visible, even in the middle of a fold.
      ref.rows.insert(ref.rows.begin() + s, size_t(inserted), l.estimate);
      ref.hidden.insert(ref.hidden.begin() + s, size_t(inserted), false);
    } else if (op == 3) {
      l.setHiddenRanges({});
      ref.hidden.assign(ref.hidden.size(), false);
    }
    ASSERT_EQ(l.lineCount, int64_t(ref.rows.size()));
    for (int64_t i = 0; i <= l.lineCount; i += 3) ASSERT_NEAR(l.lineTop(i), ref.top(i), 1e-6) << step << " " << i;
    // The 7.3 step is under half a row, so every visible line is probed, as are offsets beyond
    // both ends.
    for (double y = -5; y < l.totalHeight() + 20; y += 7.3) ASSERT_EQ(l.lineAt(y), ref.at(y)) << step << " " << y;
  }
}

}  // namespace
}  // namespace scrivane
