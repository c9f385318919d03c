// The colour picker's grid, picks, spectrum and hex digits.
#include "platform/toolkit/testing/finders.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/align.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "platform/toolkit/widgets/editable_text.h"
#include "platform/toolkit/widgets/scroll_controller.h"
#include "platform/toolkit/widgets/scroll_view.h"
#include "platform/toolkit/widgets/text_editing_controller.h"
#include "tests/verdane/widgets/harness.h"
#include "verdane/widgets/hex_color_field.h"
#include "verdane/widgets/palette.h"
#include "verdane/widgets/palette_view.h"
#include "tessel_ui/controls/slider.h"
#include "tessel_ui/overlays/text_field.h"
#include "platform/toolkit/widgets/custom_paint.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace ks::widgets::palette;
namespace wt = ks::widgets::testing;
using tk::test::Tester;

// Checks the colour picker at two levels. The plain functions get hand-picked points, sizes and
// strings, and their cells, colours and digits are compared directly. The widgets are pumped into
// a Tester, driven by taps, drags and typed text, and judged by what they write to a colour holder
// or callback and by rendered pixels. After an input the tests pump before reading results, and
// they look rectangles up again once another segment is shown. Loops over both brightness values
// repeat the widget checks in the light and dark theme.
TEST(Palette, GridStartsWithAGreyRampAndHoldsOpaqueColours) {
  const Grid& g = gridRows();
  // Both calls must return the same object, so a reference into the grid stays usable and the
  // table is not rebuilt per call.
  EXPECT_EQ(&g, &gridRows());
  EXPECT_EQ(g[0][0].qt().rgb() & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(g[0][11].qt().rgb() & 0xFFFFFF, 0x000000u);
  for (const auto& row : g)
    for (const auto& c : row) EXPECT_DOUBLE_EQ(c.a, 1.0);
  // Greys have equal channels; the tone rows grow lighter downwards.
  QColor mid = g[0][5].qt();
  EXPECT_EQ(mid.red(), mid.green());
  EXPECT_EQ(mid.green(), mid.blue());
  EXPECT_LT(g[1][0].qt().lightness(), g[9][0].qt().lightness());
}

TEST(Palette, PicksClampIntoTheGridAndMarkTheLastEqualCell) {
  // With 12 columns and 10 rows this size gives cells of 20 by 20. Points are (x, y) but results
  // are (row, column): x 45 lies in column 2 and y 25 in row 1, so {45, 25} gives (1, 2).
  const tk::Size size{240, 200};
  EXPECT_EQ(gridCellAt({0, 0}, size), std::make_pair(0, 0));
  EXPECT_EQ(gridCellAt({239.9, 199.9}, size), std::make_pair(9, 11));
  // Each axis clamps by itself: x -30 goes to column 0 while y 500 goes to row 9.
  EXPECT_EQ(gridCellAt({-30, 500}, size), std::make_pair(9, 0));
  EXPECT_EQ(gridCellAt({45, 25}, size), std::make_pair(1, 2));
  auto cell = markedCell(gridRows()[3][4]);
  ASSERT_TRUE(cell);
  EXPECT_EQ(*cell, std::make_pair(3, 4));
  // A colour that equals no cell gives an empty result, not the nearest cell.
  EXPECT_FALSE(markedCell(tk::Color::fromARGB32(0xFF123457)));
}

TEST(Palette, SpectrumIsWhiteOnTopBlackAtTheBottomAndClampsTheHue) {
  const tk::Size size{360, 300};
  for (double x : {0.0, 120.0, 359.0}) {
    EXPECT_EQ(spectrumColorAt({x, 0}, size).qt().rgb() & 0xFFFFFF, 0xFFFFFFu) << x;
    EXPECT_EQ(spectrumColorAt({x, 300}, size).qt().rgb() & 0xFFFFFF, 0x000000u) << x;
  }
  // Half the height is the pure hue: x 0 is hue 0, so full red. Above it the colour runs to white,
  // below it to black.
  EXPECT_EQ(spectrumColorAt({0, 150}, size).qt().rgb() & 0xFFFFFF, 0xFF0000u);
  // The clamp has to stop just short of 360. A hue of exactly 360 would wrap to 0, the same red as
  // the left edge, and miss the expected 359.99.
  EXPECT_NEAR(spectrumColorAt({1000, 150}, size).qt().hslHueF() * 360, 359.99, 0.5);
}

TEST(Palette, SpectrumHuesRunFromRedAroundToRed) {
  // Seven stops, 60 degrees apart. Red stands at both ends so that the last stretch, from magenta
  // at 300, has a stop to run to. A failure prints the stop's angle.
  const std::vector<uint32_t> want{0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFF0000};
  const auto& hues = spectrumHues();
  ASSERT_EQ(hues.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(hues[i].qt().rgb() & 0xFFFFFF, want[i]) << i * 60;
}

TEST(Palette, HexDigitsInBothDirections) {
  // The alpha 0x80 is left out of the digits, and parsing six digits gives an opaque colour, so a
  // translucent colour does not survive the round trip.
  EXPECT_EQ(hexDigitsOf(tk::Color::fromARGB32(0x80A1B2C3)), "A1B2C3");
  EXPECT_EQ(parseHex("a1B2c3"), std::optional<tk::Color>(tk::Color::fromARGB32(0xFFA1B2C3)));
  // Digits of other scripts (full-width, Arabic-Indic) are no hexadecimal digits.
  for (const char* bad : {"A1B2C", "A1B2C3D", "#A1B2C", "FFF", "GG0000", "+12345", "", "\uFF11\uFF12\uFF13456",
                          "\u0661\u0662\u0663456"})
    EXPECT_FALSE(parseHex(QString::fromUtf8(bad))) << bad;
}

TEST(HexColorField, SixthDigitReportsOnceAndPastedHashIsDropped) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    std::vector<tk::Color> seen;
    Tester t({400, 120});
    t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(300, -1,
        tk::mk<ks::widgets::HexColorField>(tk::Color::fromARGB32(0xFF336699), [&](tk::Color c) { seen.push_back(c); }))), b));
    t.pumpAndSettle();
    // Looks the editor up anew on each call, because a pump may replace the view and a kept
    // reference would then show old text or dangle.
    auto editor = [&t]() -> const tk::EditableText& {
      return static_cast<const tk::EditableText&>(t.elements(tk::test::byType<tk::EditableText>()).at(0)->view());
    };
    EXPECT_EQ(editor().controller->text(), "336699");
    EXPECT_EQ(editor().configuration.capitalization, tk::TextCapitalization::characters);
    EXPECT_TRUE(editor().style.tabularFigures.value_or(false));
    // A field that starts filled still names itself, with "#" before the digits.
    EXPECT_TRUE(t.exists(tk::test::byText("Hex")));
    EXPECT_TRUE(t.exists(tk::test::byText("#")));
    // The one unit of slack allows for the two boxes touching or overlapping slightly through
    // rounding.
    EXPECT_LT(t.globalRect(tk::test::byText("#")).right, t.globalRect(tk::test::byType<tk::EditableText>()).left + 1);
    // A filled pill without an outline at rest: the fill differs from the page and the left end is round.
    tk::Rect frame = t.globalRect(tk::test::byType<tessel::TextField>());
    QImage img = t.renderToImage();
    // The page is sampled at x 350, right of the 300 wide field. The fill is sampled 40 in from
    // the left end, past the rounding, at mid height.
    QColor page = img.pixelColor(350, 60), fill = img.pixelColor(int(frame.left) + 40, int(frame.center().dy));
    EXPECT_NE(page.rgb(), fill.rgb());
    EXPECT_EQ(img.pixelColor(int(frame.left) + 2, int(frame.top) + 2).rgb(), page.rgb());
    wt::saveToGallery(img, QString("hex_color_field_%1").arg(b == tessel::Brightness::light ? "light" : "dark"));

    t.enterText(tk::test::byType<tk::EditableText>(), "a1b2c");
    t.pump();
    // Neither the initial fill nor five digits may report; a colour needs all six.
    EXPECT_TRUE(seen.empty());
    t.enterText(tk::test::byType<tk::EditableText>(), "#a1B2c3ff");
    t.pump();
    // From "#a1B2c3ff" the hash goes, the rest is cut after six digits and put in capitals, which
    // leaves A1B2C3 and a single report.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], tk::Color::fromARGB32(0xFFA1B2C3));
    EXPECT_EQ(editor().controller->text(), "A1B2C3");
    // Only ASCII hexadecimal digits stay: full-width and Arabic-Indic digits and blanks are dropped.
    t.enterText(tk::test::byType<tk::EditableText>(), "");
    t.pump();
    t.enterText(tk::test::byType<tk::EditableText>(), QString::fromUtf8("\uFF111 2\u0663c-3d4e5"));
    t.pump();
    // The full-width one, the blank, the Arabic-Indic three and the hyphen drop out, leaving
    // 12c3d4e5, which is cut to six digits. The count of two below also shows that emptying the
    // field reported nothing.
    EXPECT_EQ(editor().controller->text(), "12C3D4");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], tk::Color::fromARGB32(0xFF12C3D4));
  }
}

TEST(PaletteView, GridSpectrumAndSlidersPickIntoTheHolder) {
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    const char* theme = b == tessel::Brightness::light ? "light" : "dark";
    // Declared before the tester, so it is destroyed after it: the palette holds this address for
    // as long as the tree lives.
    tk::ValueNotifier<tk::Color> color(tk::Color::fromARGB32(0xFF3366CC));
    Tester t({360, 560});
    t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(320, -1,
        tk::mk<ks::widgets::Palette>(&color))), b));
    t.pumpAndSettle();
    // Grid: 320 wide, 12 × 10 cells below the segments.
    tk::Rect grid = t.globalRect(tk::test::byType<tk::CustomPaint>());
    // 12 columns to 10 rows is 1.2, so the cells are square.
    EXPECT_NEAR(grid.width() / grid.height(), 1.2, 0.01);
    const double w = grid.width() / 12, h = grid.height() / 10;
    // The half steps aim at the middle of column 4 and row 3, well away from the cell borders.
    t.tapAt({grid.left + 4.5 * w, grid.top + 3.5 * h});
    t.pumpAndSettle();
    EXPECT_EQ(color.value(), gridRows()[3][4]);
    wt::saveToGallery(t.renderToImage(), QString("palette_grid_%1").arg(theme));

    t.tap(tk::test::byText("Spectrum"));
    t.pumpAndSettle();
    // The segment change put another painted area in place, so the grid's rectangle can't be
    // reused.
    tk::Rect spectrum = t.globalRect(tk::test::byType<tk::CustomPaint>());
    t.tapAt({spectrum.left + spectrum.width() / 3, spectrum.top + 1});
    t.pumpAndSettle();
    QColor top = color.value().qt();
    // The tap lands one unit below the top edge, where the colour is almost but not exactly white,
    // hence a limit instead of equality.
    EXPECT_GT(top.lightnessF(), 0.98);
    wt::saveToGallery(t.renderToImage(), QString("palette_spectrum_%1").arg(theme));

    // Set from outside the palette, to show that the sliders take up the holder's present value
    // and not the last pick.
    color.setValue(tk::Color::fromARGB32(0xFF00A0FF));
    t.tap(tk::test::byText("Sliders"));
    t.pumpAndSettle();
    // For 00A0FF the hue is 60 * (4 - 160/255), about 202.35, so the label reads 202°.
    EXPECT_TRUE(t.exists(tk::test::byText(QString::number(std::lround(QColor(0x00, 0xA0, 0xFF).hsvHueF() * 360)) + "°")));
    wt::saveToGallery(t.renderToImage(), QString("palette_sliders_%1").arg(theme));
  }
}

// The grid's corners are rounded: a marked corner cell keeps its outline inside that corner, so
// everything outside the grid looks as it does with no cell marked.
TEST(PaletteView, AMarkedCornerCellStaysInsideTheRoundedGrid) {
  struct Corner {
    int row, col;
  };
  for (auto b : {tessel::Brightness::light, tessel::Brightness::dark}) {
    for (const Corner& k : {Corner{0, 0}, Corner{0, 11}, Corner{9, 0}, Corner{9, 11}}) {
      SCOPED_TRACE(::testing::Message() << "cell " << k.row << "," << k.col << (b == tessel::Brightness::dark ? " dark" : " light"));
      // Builds a new tester and holder per call, so the two pictures differ by the current colour
      // and not by leftover state. The grid's rectangle goes out through the pointer.
      auto render = [&](tk::Color current, tk::Rect* grid) {
        tk::ValueNotifier<tk::Color> color(current);
        Tester t({360, 560});
        t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(320, -1,
            tk::mk<ks::widgets::Palette>(&color))), b));
        t.pumpAndSettle();
        *grid = t.globalRect(tk::test::byType<tk::CustomPaint>());
        return t.renderToImage();
      };
      tk::Rect grid;
      // 123457 is in no cell, so this picture has no mark and serves as the reference.
      const QImage plain = render(tk::Color::fromARGB32(0xFF123457), &grid);
      const QImage marked = render(gridRows()[size_t(k.row)][size_t(k.col)], &grid);
      ASSERT_EQ(plain.size(), marked.size());
      if (k.row == 0 && k.col == 0)
        wt::saveToGallery(marked, QString("palette_grid_corner_%1").arg(b == tessel::Brightness::dark ? "dark" : "light"));
      // Rectangles are in logical units and pixels in image units; the window is 360 wide, so this
      // is the factor between them.
      const double dpr = plain.width() / 360.0;
      const QRgb page = plain.pixel(int((grid.right + 10) * dpr), int((grid.top + 5) * dpr));
      // Picks the 8 by 8 square in the grid's corner that belongs to the marked cell; for column
      // 11 it starts 8 left of the right edge.
      const double left = k.col == 0 ? grid.left : grid.right - 8, top = k.row == 0 ? grid.top : grid.bottom - 8;
      int outside = 0;
      for (int y = int(std::floor(top * dpr)); y < int(std::ceil((top + 8) * dpr)); ++y)
        for (int x = int(std::floor(left * dpr)); x < int(std::ceil((left + 8) * dpr)); ++x) {
          // Pixels that show the page colour in the reference lie outside the rounding. Others,
          // including blended edge pixels, may change with the mark and are skipped.
          if (plain.pixel(x, y) != page) continue;
          ++outside;
          EXPECT_EQ(marked.pixel(x, y), page) << x << "," << y;
        }
      // Without this the test would pass with nothing compared, for example if the corners were
      // square.
      EXPECT_GT(outside, 0);
    }
  }
}

TEST(PaletteView, SaturationDownToGreyAndBackKeepsTheHue) {
  tk::ValueNotifier<tk::Color> color(tk::Color::fromARGB32(0xFF00A0FF));
  Tester t({360, 560});
  t.pumpView(wt::appAround(tk::mk<tk::Align>(tk::Alignment::topLeft(), tk::mk<tk::SizedBox>(320, -1,
      tk::mk<ks::widgets::Palette>(&color)))));
  t.pumpAndSettle();
  t.tap(tk::test::byText("Sliders"));
  t.pumpAndSettle();
  auto sliders = t.elements(tk::test::byType<tessel::Slider>());
  // Asserted, not expected, because the next line indexes the list. The second slider is the
  // saturation.
  ASSERT_EQ(sliders.size(), 3u);
  auto* box = dynamic_cast<tk::RenderBox*>(sliders[1]->findRenderObject());
  tk::Offset origin = box->localToGlobal({});
  t.tapAt({origin.dx + 2, origin.dy + box->size.height / 2});
  t.pumpAndSettle();
  // A tap 2 units inside the left end must already give exactly zero.
  EXPECT_EQ(color.value().qt().hsvSaturationF(), 0);
  // A grey has no hue of its own, so 202° can't be read back from the colour; the palette has to
  // remember it.
  EXPECT_TRUE(t.exists(tk::test::byText("202°")));
  t.tapAt({origin.dx + box->size.width - 2, origin.dy + box->size.height / 2});
  t.pumpAndSettle();
  // The slack covers a remembered hue of either 202 or the unrounded 202.35, plus colour rounding.
  EXPECT_NEAR(color.value().qt().hsvHueF() * 360, 202, 1.5);
}

TEST(PaletteView, SpectrumDragInsideAScrollViewPicksAndClampsWithoutScrolling) {
  tk::ValueNotifier<tk::Color> color(tk::Color::fromARGB32(0xFF3366CC));
  tk::ScrollController scroll;
  Tester t({360, 560});
  t.pumpView(wt::appAround(tk::ListView::children(
      {tk::mk<tk::SizedBox>(320, -1, tk::mk<ks::widgets::Palette>(&color)), tk::mk<tk::SizedBox>(0, 1200)}, &scroll)));
  t.pumpAndSettle();
  t.tap(tk::test::byText("Spectrum"));
  t.pumpAndSettle();
  tk::Rect spectrum = t.globalRect(tk::test::byType<tk::CustomPaint>());
  EXPECT_NEAR(spectrum.width() / spectrum.height(), 1.2, 0.01);
  // A vertical drag that runs past the bottom edge: the pick follows to black, the list stays.
  t.dragFrom({spectrum.left + spectrum.width() / 2, spectrum.top + 20}, {0, spectrum.height() + 100});
  t.pumpAndSettle();
  // The 1200 high box below the palette makes the list longer than the 560 window, so it could
  // scroll and a zero offset means something.
  EXPECT_EQ(scroll.offset(), 0);
  EXPECT_EQ(color.value().qt().rgb() & 0xFFFFFF, 0x000000u);
  // Starts 20 above the bottom and ends 120 above the top, so the pick must clamp to white.
  t.dragFrom({spectrum.left + spectrum.width() / 2, spectrum.bottom - 20}, {0, -spectrum.height() - 100});
  t.pumpAndSettle();
  EXPECT_EQ(scroll.offset(), 0);
  EXPECT_EQ(color.value().qt().rgb() & 0xFFFFFF, 0xFFFFFFu);
}
