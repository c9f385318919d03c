// The gutter's fold chevrons, the folded-line band and marker, and the indent guides, as
// pictures in both themes, checked by regions and colours.
#include "tests/support/gallery.h"
#include "platform/toolkit/testing/pictures.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

using test::FieldHarness;
constexpr double kRow = 16.8;

// 0 "root:" .. 8 "tail": blocks 0-7 (indentation), 1-4 (a curly bracket), 5-7 (indentation);
// then 9 "f() {" whose body 10-11 ends with an indented closing bracket on 12.
const QString kText = QStringLiteral(
    "root:\n  a: {\n    x: 1,\n    y: 2\n  }\n  b:\n    z: 3\n    w: 4\ntail\nf() {\n  g\n  h\n  }");

// The field with the gutter style the view derives from the theme: its background and text colour.
void pumpWithThemeGutter(FieldHarness& h) {
  CodeFieldConfig c = h.config();
  const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
  auto gutter = std::make_shared<GutterStyle>();
  gutter->backgroundColor = root.backgroundColor;
  gutter->foldIconColor = root.color;
  c.gutterStyle = gutter;
  auto scroll = tk::mk<tk::TwoAxisScrollable>([c](tk::BuildContext&, tk::ScrollPosition* v, tk::ScrollPosition* hz) {
    return tk::mk<CodeViewport>(v, hz, false, tk::mk<CodeField>(c));
  });
  scroll->verticalController = &h.vertical;
  scroll->horizontalController = &h.horizontal;
  h.tester.pumpView(tk::mk<tk::Focus>(scroll, &h.focus));
  h.tester.pump();
}

// The bounds of the pixels in a region that differ from the background.
QRect inkBounds(const QImage& img, const QRect& region, tk::Color background) {
  QRect out;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (!tk::test::colorsClose(tk::Color::fromQt(img.pixelColor(x, y)), background, 0.12))
        out = out.united(QRect(x, y, 1, 1));
  return out;
}

// Mean distance from the background over a region, 0 (none) to 1.
double contrast(const QImage& img, const QRect& region, tk::Color background) {
  double sum = 0;
  int n = 0;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x, ++n) {
      tk::Color c = tk::Color::fromQt(img.pixelColor(x, y));
      sum += (std::abs(c.r - background.r) + std::abs(c.g - background.g) + std::abs(c.b - background.b)) / 3;
    }
  return n ? sum / n : 0;
}

// The strongest column among the pixel columns around x, over rows first .. last - 1.
double columnContrast(const QImage& img, double x, int firstRow, int lastRow, tk::Color background) {
  double best = 0;
  for (int cx = int(std::floor(x)) - 1; cx <= int(std::floor(x)) + 1; ++cx) {
    QRect column(cx, int(firstRow * kRow) + 2, 1, int((lastRow - firstRow) * kRow) - 4);
    best = std::max(best, contrast(img, column, background));
  }
  return best;
}

TEST(GutterPictures, ChevronsBandAndMarkerShowTheFolds) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FieldHarness h({360, 200});
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    h.setText(kText);
    pumpWithThemeGutter(h);
    CodeFieldRenderer& f = h.field();
    ASSERT_TRUE(f.toggleFold(f.getOrComputeFoldRange(5)));
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_folds_dark.png" : "scrivane_folds_light.png"));
    const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
    const tk::Color bg = *root.backgroundColor, ink = *root.color;
    const double g = f.gutterWidth();
    // The chevron cell at the gutter's right end, one per row.
    auto cell = [&](int row) { return QRect(int(g) - 22, int(row * kRow), 22, int(kRow)); };
    // Unfolded blocks point down (wider than tall), the folded one right (taller than wide).
    for (int row : {0, 1}) {
      QRect b = inkBounds(img, cell(row), bg);
      ASSERT_FALSE(b.isEmpty()) << row;
      EXPECT_GT(b.width(), b.height() + 2) << row;
    }
    QRect folded = inkBounds(img, cell(5), bg);
    ASSERT_FALSE(folded.isEmpty());
    EXPECT_GT(folded.height(), folded.width() + 2);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(folded.x(), folded.y(), folded.width(), folded.height()),
                                         ink, 0.15), 0.1);
    // Lines without a fold show none; the hidden lines 6 and 7 leave row 6 to "tail".
    EXPECT_TRUE(inkBounds(img, cell(2), bg).isEmpty());
    EXPECT_TRUE(inkBounds(img, cell(6), bg).isEmpty());
    EXPECT_EQ(f.paintLines()[6], 8);
    // The band fills the folded header's row to the field's right edge, in the selection colour.
    tk::Color band = tk::Color::lerp(bg, tk::Color::fromARGB32(0xFF2195F3), 60.0 / 255.0);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(g + 120, 5 * kRow + 1, 200, kRow - 2), band, 0.03), 0.99);
    EXPECT_LT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(g + 120, 4 * kRow + 1, 200, kRow - 2), band, 0.03), 0.01);
    // " ..." follows the header's four characters: ink right of them, on the band.
    double x0 = 0;
    for (double x = g; x < 360 && !x0; x += 1)
      if (f.foldMarkerAt({x, 5 * kRow + 8})) x0 = x;
    ASSERT_GT(x0, g + 20);
    tk::Rect marker = tk::Rect::fromLTWH(x0, 5 * kRow + 2, 4 * 8.4, kRow - 4);
    EXPECT_GT(tk::test::fractionMatching(img, marker, ink, 0.3), 0.005);
    EXPECT_EQ(tk::test::fractionMatching(img, marker.shift({0, -kRow}), ink, 0.3), 0);
  }
}

TEST(GutterPictures, IndentGuidesRunAlongTheBlocksAndTheCaretsIsStrong) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FieldHarness h({360, 240});
    h.padding = tk::EdgeInsets::only(6, 0, 0, 0);  // the guides at the text's edge clear of the gutter's
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    h.controller->tabSize = 2;
    h.setText(kText);
    pumpWithThemeGutter(h);
    // Where two spaces end: the caret after them on line 1.
    CodeFieldRenderer& f = h.field();
    h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(1) + 2));
    h.tester.pump();
    const double left = f.gutterWidth() + 6, indent = left + f.caretOffset().dx;
    ASSERT_GT(indent, left + 4);
    // The caret on line 2: inside the blocks 0-7 and 1-4; the inner one is drawn strong.
    h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(2) + 4));
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_guides_dark.png" : "scrivane_guides_light.png"));
    const tk::Color bg = *h.theme->at(QStringLiteral("root")).backgroundColor;
    double outer = columnContrast(img, left, 1, 8, bg);
    double inner = columnContrast(img, indent, 2, 4, bg);
    double sibling = columnContrast(img, indent, 6, 8, bg);
    EXPECT_GT(outer, 0.02);
    EXPECT_GT(sibling, 0.02);
    EXPECT_GT(inner, 1.8 * outer) << inner << " " << outer;
    EXPECT_GT(inner, 1.8 * sibling) << inner << " " << sibling;
    // Nothing runs past a block: no guide at the text edge on "tail" (row 8).
    EXPECT_LT(columnContrast(img, left + 40, 8, 9, bg), 0.01);
    // A block whose header ends with "{" stops above its closing bracket's line.
    EXPECT_GT(columnContrast(img, left, 10, 12, bg), 0.02);
    EXPECT_LT(columnContrast(img, left, 12, 13, bg), 0.01);
    // Moving the caret out of the inner block makes it faint like its sibling.
    h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(8)));
    h.tester.pump();
    QImage moved = h.tester.renderToImage();
    EXPECT_LT(columnContrast(moved, indent, 2, 4, bg), 1.3 * sibling);
    // A byte-order mark after the "{" is trailing white space: the guide still stops above the "}".
    {
      FieldHarness b({360, 120});
      b.padding = h.padding;
      b.theme = h.theme;
      b.controller->tabSize = 2;
      b.setText(QStringLiteral("f() {\uFEFF\n  g\n  h\n  }"));
      pumpWithThemeGutter(b);
      QImage marked = b.tester.renderToImage();
      const double edge = b.field().gutterWidth() + 6;
      EXPECT_GT(columnContrast(marked, edge, 1, 3, bg), 0.02);
      EXPECT_LT(columnContrast(marked, edge, 3, 4, bg), 0.01);
    }
  }
}

}  // namespace
}  // namespace scrivane
