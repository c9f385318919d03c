// Forced and minimum struts, and the boxes of a text range by height style.
#include "tests/support/gallery.h"
#include "platform/toolkit/painting/text_painter.h"
#include "platform/toolkit/painting/painter_canvas.h"
#include "platform/toolkit/testing/tester.h"
#include <QFontMetricsF>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tk;

namespace {

TextStyle dejavu(double size) {
  TextStyle s;
  s.families = QStringList{"DejaVu Sans"};
  s.fontSize = size;
  return s;
}

// "ab" in 14 px, then `tall` in 30 px, then "\ncd" in 14 px: the tall run grows the first line
// unless a forced strut holds it.
TextSpan mixed(const QString& tall = QStringLiteral("XY")) {
  TextSpan root(QString(), dejavu(14));
  root.children = {TextSpan(QStringLiteral("ab"), dejavu(14)), TextSpan(tall, dejavu(30)),
                   TextSpan(QStringLiteral("\ncd"), dejavu(14))};
  return root;
}

TEST(ParagraphStrut, ForcedStrutFixesEveryLineAndMinimumOnlyRaises) {
  test::ensureApplication();
  struct Case {
    const char* name;
    std::optional<StrutStyle> strut;
    double scale;
    bool firstLineAboveStrut;  // the tall run shows in the first line's height
    double expectedFirst;      // when not above: the exact height of the first line
  };
  const Case cases[] = {
      {"forced", StrutStyle{16.8, true}, 1.0, false, 16.8},
      {"forced, scaled text", StrutStyle{16.8, true}, 2.0, false, 33.6},
      {"forced below the natural height", StrutStyle{8, true}, 1.0, false, 8},
      {"minimum", StrutStyle{16.8, false}, 1.0, true, 0},
      {"minimum via the height setter", std::nullopt, 1.0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPainter p(mixed());
    if (c.strut) p.setStrutStyle(c.strut);
    else p.setStrut(16.8);
    p.setTextScaler({c.scale});
    p.layout();
    auto lines = p.computeLineMetrics();
    ASSERT_EQ(lines.size(), 2u);
    if (c.firstLineAboveStrut) {
      EXPECT_GT(lines[0].height, 16.8 + 2);
      EXPECT_NEAR(lines[1].height, 16.8, 0.01);  // the plain line is raised to the strut
    } else {
      EXPECT_NEAR(lines[0].height, c.expectedFirst, 0.01);
      EXPECT_NEAR(lines[1].height, c.expectedFirst, 0.01);
      EXPECT_NEAR(p.height(), 2 * c.expectedFirst, 0.01);
      EXPECT_NEAR(lines[1].baseline - lines[0].baseline, c.expectedFirst, 0.01);  // one baseline per row
    }
  }
}

TEST(ParagraphStrut, ForcedStrutKeepsTheBaselineOfThePlainFont) {
  test::ensureApplication();
  // A line with a tall run and a line without one put their baselines at the same height, where
  // a height factor of 1.2 puts the plain font's.
  auto baseline = [](TextSpan span, std::optional<StrutStyle> strut, std::optional<double> factor) {
    if (factor) span.style.height = factor;
    TextPainter p(std::move(span));
    p.setStrutStyle(strut);
    p.layout();
    return p.alphabeticBaseline();
  };
  const double plain = baseline(TextSpan(QStringLiteral("ab"), dejavu(14)), StrutStyle{16.8, true}, std::nullopt);
  EXPECT_NEAR(baseline(mixed(), StrutStyle{16.8, true}, std::nullopt), plain, 0.01);
  EXPECT_NEAR(baseline(TextSpan(QStringLiteral("ab"), dejavu(14)), std::nullopt, 1.2), plain, 0.01);
  EXPECT_GT(baseline(mixed(), StrutStyle{16.8, false}, std::nullopt), plain + 2);
}

TEST(ParagraphStrut, WrappedLinesEachTakeOneForcedRow) {
  test::ensureApplication();
  TextPainter p(TextSpan(QStringLiteral("one two three four five six seven eight nine ten"), dejavu(14)));
  p.setStrutStyle(StrutStyle{16.8, true});
  p.layout(0, 90);
  ASSERT_GT(p.lineCount(), 2);
  EXPECT_NEAR(p.height(), 16.8 * p.lineCount(), 0.01);
}

TEST(ParagraphBoxes, HeightStylesOfARangeOverTwoRuns) {
  test::ensureApplication();
  TextPainter p(mixed());
  p.setStrutStyle(StrutStyle{16.8, true});
  p.layout();
  const auto line = p.computeLineMetrics()[0];
  QFontMetricsF small(dejavu(14).toFont(1.0), textDevice()), large(dejavu(30).toFont(1.0), textDevice());

  // The line style: one box per line, the row itself.
  auto rows = p.getBoxesForRange(1, 3);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(rows[0].rect.top, 0, 0.01);
  EXPECT_NEAR(rows[0].rect.bottom, 16.8, 0.01);

  // Tight: a box per run, each its own font about the shared baseline.
  auto tight = p.getBoxesForRange(1, 3, BoxHeightStyle::tight);
  ASSERT_EQ(tight.size(), 2u);
  EXPECT_NEAR(tight[0].rect.top, line.baseline - small.ascent(), 0.01);
  EXPECT_NEAR(tight[0].rect.bottom, line.baseline + small.descent(), 0.01);
  EXPECT_NEAR(tight[1].rect.top, line.baseline - large.ascent(), 0.01);
  EXPECT_NEAR(tight[1].rect.bottom, line.baseline + large.descent(), 0.01);
  EXPECT_NEAR(tight[0].rect.right, tight[1].rect.left, 0.01);
  EXPECT_NEAR(tight[0].rect.left, p.getOffsetForCaret({1}).dx, 0.01);

  // Max: the same boxes, all as tall as the line's tallest run, even where the range misses it.
  auto max = p.getBoxesForRange(0, 1, BoxHeightStyle::max);
  ASSERT_EQ(max.size(), 1u);
  EXPECT_NEAR(max[0].rect.top, tight[1].rect.top, 0.01);
  EXPECT_NEAR(max[0].rect.bottom, tight[1].rect.bottom, 0.01);

  // The second line holds only the small run: its max box is its tight box, one row down.
  auto second = p.getBoxesForRange(5, 7, BoxHeightStyle::max);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NEAR(second[0].rect.top, 16.8 + line.baseline - small.ascent(), 0.01);
  EXPECT_TRUE(p.getBoxesForRange(3, 3, BoxHeightStyle::tight).empty());
}

TEST(ParagraphStrut, PaintedRowsStayInTheirRows) {
  // Blue on the first line with a tall red run, green on the second: under a forced strut the green
  // glyphs stay inside the second row, while a minimum strut pushes them down past it.
  test::ensureApplication();
  auto paint = [&](StrutStyle strut) {
    TextStyle blue = dejavu(14), red = dejavu(30), green = dejavu(14);
    blue.color = colors::blue;
    red.color = colors::red;
    green.color = Color::fromARGB32(0xff00a000);
    TextSpan root(QString(), blue);
    root.children = {TextSpan(QStringLiteral("ab"), blue), TextSpan(QStringLiteral("XY"), red),
                     TextSpan(QStringLiteral("\n"), blue), TextSpan(QStringLiteral("cdHH"), green)};
    TextPainter p(root);
    p.setStrutStyle(strut);
    p.layout();
    QImage img(200, 60, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
      QPainter painter(&img);
      PainterCanvas canvas(painter);
      p.paint(canvas, {0, 0});
    }
    return img;
  };
  auto greenRows = [](const QImage& img) {
    int top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        QColor c = img.pixelColor(x, y);
        if (c.green() > 100 && c.red() < 90 && c.blue() < 90) top = std::min(top, y), bottom = std::max(bottom, y);
      }
    return std::pair(top, bottom);
  };
  QImage forced = paint({16.8, true}), minimum = paint({16.8, false});
  forced.save(QDir(kstest::galleryRoot()).filePath("tk_strut_forced.png"));
  minimum.save(QDir(kstest::galleryRoot()).filePath("tk_strut_minimum.png"));
  auto [ft, fb] = greenRows(forced);
  EXPECT_GE(ft, 17);
  EXPECT_LE(fb, 34);
  auto [mt, mb] = greenRows(minimum);
  EXPECT_GT(mb, 34);
}

}  // namespace
