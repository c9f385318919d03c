/*
 * Checks text measuring, row heights and icon, header and list insets, with a counting fake in
 * place of real text layout. makeMeasure puts a FakeMeasurer into a Measure, and the test's own
 * counter then tells a cache hit (no change) from a fresh layout (plus one). The last two tests
 * call static functions on table rows and need no Measure.
 */
#include "tessel_ui/theme/measure.h"

#include "platform/toolkit/foundation/geometry.h"
#include "platform/toolkit/painting/text_scaler.h"
#include "platform/toolkit/painting/text_style.h"
#include <gtest/gtest.h>

#include <stdexcept>

namespace tessel {
namespace {

// Measures a text as (characters × size × 0.5) wide and size × height × scale high.
struct FakeMeasurer {
  // A pointer, so calls made through a copy of the functor still reach the test's counter. The
  // counter must outlive the Measure.
  int* calls;
  tk::Size operator()(const TextDescription& d, const tk::TextScaler& scaler, const QLocale&) const {
    // Counted before the throw, so a failed layout shows up in the count too.
    ++*calls;
    if (d.text == "boom") throw std::runtime_error("layout failed");
    double size = scaler.scale(d.style.fontSize.value_or(14));
    return {d.text.size() * size * 0.5, size * d.style.height.value_or(1.0)};
  }
};

Measure makeMeasure(int* calls, double scale = 1.0) {
  return Measure(tk::TextScaler{scale}, ThemeData::fallback(), QLocale("en"), FakeMeasurer{calls});
}

TEST(Measure, SizeCacheEmptiesAtItsBound) {
  int calls = 0;
  Measure m = makeMeasure(&calls);
  tk::TextStyle style;
  style.fontSize = 10;
  for (int i = 0; i < 512; ++i) m.computeTextSize({QString::number(i), style, {}, {}});
  EXPECT_EQ(m.cachedSizeCount(), 512u);
  EXPECT_EQ(calls, 512);
  m.computeTextSize({"7", style, {}, {}});  // a hit
  EXPECT_EQ(calls, 512);
  // The 513th key finds the cache full. The whole cache is emptied first, so this entry is left
  // alone and the count is 1, not 512.
  m.computeTextSize({"the 513th", style, {}, {}});
  EXPECT_EQ(m.cachedSizeCount(), 1u);
  m.computeTextSize({"the 513th", style, {}, {}});
  EXPECT_EQ(calls, 513);
  // Max lines and direction are part of the key.
  m.computeTextSize({"the 513th", style, 1, {}});
  m.computeTextSize({"the 513th", style, {}, tk::TextDirection::rtl});
  EXPECT_EQ(calls, 515);
}

TEST(Measure, FailedLayoutIsNotCached) {
  int calls = 0;
  Measure m = makeMeasure(&calls);
  EXPECT_THROW(m.computeTextSize({"boom", {}, {}, {}}), std::runtime_error);
  EXPECT_EQ(m.cachedSizeCount(), 0u);
  // The measurer runs and throws again, which a stored result would have prevented.
  EXPECT_THROW(m.computeTextSize({"boom", {}, {}, {}}), std::runtime_error);
  EXPECT_EQ(calls, 2);
}

TEST(Measure, LineHeightsAndRowHeights) {
  int calls = 0;
  Measure m = makeMeasure(&calls);
  double body = m.textHeight(AppTextStyle::body);
  EXPECT_DOUBLE_EQ(body, 22);  // one line of body: 17 × 22/17
  int after = calls;
  EXPECT_EQ(m.textHeight(AppTextStyle::body), body);
  EXPECT_EQ(calls, after);  // measured once
  EXPECT_DOUBLE_EQ(m.listRowHeight(), body + 31);
  // 22 for the title line, 15 × 20/15 = 20 for the subheadline, and 20 of fixed space make 62.
  EXPECT_DOUBLE_EQ(m.listTwoLineRowHeight(), body + m.textHeight(AppTextStyle::subheadline) + 20);
  EXPECT_DOUBLE_EQ(m.listTitleHeight(ListTextScale::compact), m.textHeight(AppTextStyle::subheadline));
  EXPECT_DOUBLE_EQ(m.listSubtitleHeight(), 20);
  EXPECT_DOUBLE_EQ(m.cardHeaderHeight(), m.textHeight(AppTextStyle::headline));
  EXPECT_DOUBLE_EQ(m.listRowHeight(ListTextScale::compact), 20 + 31);

  // Small text: rows never fall below 44.
  int c2 = 0;
  Measure tiny = makeMeasure(&c2, 0.3);
  EXPECT_DOUBLE_EQ(tiny.textHeight(AppTextStyle::body), 22 * 0.3);
  // The sum would be 6.6 + 31 = 37.6, so the minimum of 44 applies.
  EXPECT_DOUBLE_EQ(tiny.listRowHeight(), 44);
  EXPECT_DOUBLE_EQ(tiny.listTwoLineRowHeight(), 44);
  // Larger text: the heights follow the scale.
  int c3 = 0;
  Measure big = makeMeasure(&c3, 1.4);
  EXPECT_NEAR(big.listRowHeight(), 22 * 1.4 + 31, 1e-9);
}

TEST(Metrics, DampedScaleAndInsets) {
  struct Case { double scale, adaptive, map16, edge, glyph; };
  // The adaptive scale moves half as far from 1 as the text scale: 1.4 gives 1.2 and 0.8 gives
  // 0.9. The glyph is 20 times that. The edge matches (32 - glyph) / 2 until 2.0, where a glyph of
  // 30 would leave 1 and the result stays at 4.
  const Case cases[] = {{1.0, 1.0, 16, 6, 20}, {1.4, 1.2, 16, 4, 24}, {0.8, 0.9, 14.4, 7, 18}, {2.0, 1.5, 16, 4, 30}};
  for (const auto& c : cases) {
    double a = Metrics::adaptiveScale(c.scale);
    EXPECT_DOUBLE_EQ(a, c.adaptive);
    EXPECT_DOUBLE_EQ(Metrics::mAp(16, a), c.map16);
    EXPECT_DOUBLE_EQ(Metrics::minIconButtonGlyphSize(a), c.glyph);
    EXPECT_DOUBLE_EQ(Metrics::minIconButtonEdgeInset(a), c.edge);
    EXPECT_EQ(Metrics::baseInfoEdgeInsets(a), tk::EdgeInsets::all(c.map16));
  }
  // A scale above 1 leaves the padding as it is; one below shrinks it, as in 35 × 0.9 = 31.5.
  EXPECT_EQ(Metrics::listHeaderPadding(20, 1.2), tk::EdgeInsets::only(20, 35, 20, 6));
  tk::EdgeInsets small = Metrics::listHeaderPadding(16, 0.9);
  EXPECT_DOUBLE_EQ(small.left, 14.4);
  EXPECT_DOUBLE_EQ(small.top, 31.5);
  EXPECT_DOUBLE_EQ(small.bottom, 5.4);
}

TEST(ListInsets, Bands) {
  struct Case { double w; ListInsets expected; };
  // Both limits belong to the middle band: 402 and 400 give (20, 16), while 402.5 and 399.9 fall
  // outside it.
  const Case cases[] = {{500, {20, 20}}, {402.5, {20, 20}}, {402, {20, 16}}, {400, {20, 16}}, {399.9, {16, 16}}, {0, {16, 16}}};
  for (const auto& c : cases) EXPECT_EQ(ListInsets::forWidth(c.w), c.expected) << c.w;
}

}  // namespace
}  // namespace tessel
