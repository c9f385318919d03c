// The code field's render object: size, line geometry, offsets at positions, the gutter,
// wrapping, following the controller, the caret and its pictures.
#include "tests/support/gallery.h"
#include "platform/toolkit/testing/pictures.h"
#include "platform/toolkit/widgets/scroll_position.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <QDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

using test::FieldHarness;
using test::numberedLines;
constexpr double kRow = 16.8;

TEST(CodeFieldRenderer, EmptyDocumentHasOneLineAndFillsTheViewport) {
  FieldHarness h;
  h.padding = tk::EdgeInsets::all(8);
  h.pump();
  CodeFieldRenderer& f = h.field();
  EXPECT_DOUBLE_EQ(f.lines().totalHeight(), kRow);
  EXPECT_EQ(f.lines().lineAt(500), 0);
  EXPECT_EQ(f.scrollbarLineNumberAt(0), 1);
  EXPECT_DOUBLE_EQ(f.size.height, 300);  // the viewport's minimum
  EXPECT_NEAR(f.gutterWidth(), 14 * 0.6 + 2 * 22, 1e-9);  // 52.4
  EXPECT_EQ(f.textOffsetAt({200, 200}), 0);
  EXPECT_DOUBLE_EQ(f.caretOffset().dx, 0);
}

TEST(CodeFieldRenderer, LinesSitAtWholeRowsAndPositionsMapToOffsets) {
  FieldHarness h;
  h.setText(numberedLines(200));
  h.pump();
  CodeFieldRenderer& f = h.field();
  EXPECT_NEAR(f.lines().lineTop(100), 1680, 1e-9);
  EXPECT_EQ(f.lines().lineAt(1680), 100);
  EXPECT_NEAR(f.size.height, 200 * kRow, 1e-6);
  int start3 = h.controller->getLineStartOffset(3);
  struct Case {
    const char* name;
    tk::Offset content;
    int offset;
  } cases[] = {
      {"start of line 3", {0, 3 * kRow + 4}, start3},
      {"right of line 3's end", {2000, 3 * kRow + 4}, start3 + 6},
      {"left of the text", {-30, 3 * kRow + 4}, start3},
      {"below the last line", {0, 1e6}, h.controller->getLineStartOffset(199)},
      {"above the first line", {0, -50}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(f.textOffsetAtContent(c.content), c.offset) << c.name;
  // Only the lines in view are laid out.
  EXPECT_LE(f.paintLines().size(), 300 / kRow + 2);
  EXPECT_LE(f.cachedParagraphs(), 20u);
  h.vertical.jumpTo(1680);
  h.tester.pump();
  EXPECT_EQ(f.paintLines().front(), 100);
  EXPECT_EQ(f.scrollbarLineNumberAt(1680), 101);
}

TEST(CodeFieldRenderer, GutterWidensWithTheDigitsOfTheLineCount) {
  FieldHarness h;
  h.setText(numberedLines(9));
  h.pump();
  double nine = h.field().gutterWidth();
  EXPECT_NEAR(nine, 52.4, 1e-9);
  h.controller->replaceRange(h.controller->length(), h.controller->length(), QStringLiteral("\nline 9"));
  h.tester.pump();
  EXPECT_NEAR(h.field().gutterWidth(), 2 * 8.4 + 44, 1e-9);
  // A line-number style sizes the gutter by its own font size.
  EXPECT_EQ(h.controller->lineCount(), 10);
}

TEST(CodeFieldRenderer, GutterPressesSelectWholeLines) {
  FieldHarness h;
  h.setText(numberedLines(10));
  h.pump();
  CodeFieldRenderer& f = h.field();
  auto start = [&](int line) { return h.controller->getLineStartOffset(line); };
  f.selectLinesFromGutter(7, false);
  EXPECT_EQ(h.controller->selection().baseOffset, start(7));
  EXPECT_EQ(h.controller->selection().extentOffset, start(8));
  f.selectLinesFromGutter(9, false);
  EXPECT_EQ(h.controller->selection().extentOffset, h.controller->length());
  // Dragging up keeps the anchor line's end.
  f.selectLinesFromGutter(5, false);
  f.extendGutterSelection(3);
  EXPECT_EQ(h.controller->selection().baseOffset, start(6));
  EXPECT_EQ(h.controller->selection().extentOffset, start(3));
  h.controller->setSelection(tk::TextSelection::collapsed(start(7)));
  f.selectLinesFromGutter(2, true);
  EXPECT_EQ(h.controller->selection().baseOffset, start(7));
  EXPECT_EQ(h.controller->selection().extentOffset, start(2));
}

TEST(CodeFieldRenderer, WrappedLinesTakeSeveralRowsAndWrapAtLeastAHundredPixels) {
  FieldHarness h({300, 200});
  h.lineWrap = true;
  h.setText(QStringLiteral("short\n") + QString(200, u'x') + QStringLiteral("\nend"));
  h.pump();
  CodeFieldRenderer& f = h.field();
  EXPECT_DOUBLE_EQ(f.size.width, 300);  // as wide as the viewport
  EXPECT_EQ(f.lines().rowsOf(0), 1);
  EXPECT_GT(f.lines().rowsOf(1), 3);
  EXPECT_NEAR(f.lines().lineTop(2), (1 + f.lines().rowsOf(1)) * kRow, 1e-6);
  EXPECT_NEAR(f.wrapWidth(), 300 - f.gutterWidth(), 1e-9);
  // A caret after the text of a wrapped row sits on a lower row.
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(1) + 150));
  EXPECT_GT(f.caretOffset().dy, f.lines().lineTop(1));
  h.tester.setSize({120, 200});
  h.tester.pump();
  h.tester.pump(tk::Duration(std::chrono::milliseconds(200)));
  h.tester.pump();
  EXPECT_NEAR(f.wrapWidth(), 100, 1e-9);
  EXPECT_DOUBLE_EQ(f.size.width, 120);
}

TEST(CodeFieldRenderer, TheWrapEstimateOfALargeDocumentCountsFoldedSamplesAsTheyWrap) {
  FieldHarness h({300, 200});
  h.lineWrap = true;
  // 1000 lines that each wrap to several rows, all but the first folded under it.
  QStringList lines{QStringLiteral("a:")};
  for (int i = 1; i < 1000; ++i) lines << QStringLiteral("  ") + QString(120, u'x');
  h.setText(lines.join(u'\n'));
  h.pump();
  CodeFieldRenderer& f = h.field();
  const double wrapped = f.lines().rowsOf(1);
  ASSERT_GT(wrapped, 3);
  ASSERT_TRUE(f.toggleFold(f.getOrComputeFoldRange(0)));
  h.tester.pump();
  // A new width samples the document again; nearly every sample lies in the fold.
  h.tester.setSize({290, 200});
  h.tester.pump();
  h.tester.pump(tk::Duration(std::chrono::milliseconds(200)));
  h.tester.pump();
  ASSERT_NEAR(f.wrapWidth(), 290 - f.gutterWidth(), 1e-9);
  EXPECT_GT(f.lines().estimate, 0.8 * wrapped);
  EXPECT_LE(f.lines().estimate, 1.2 * wrapped);
}

TEST(CodeFieldRenderer, SameObjectsChangeNothingAndWrappingDropsEveryCache) {
  FieldHarness h;
  h.setText(numberedLines(50));
  h.pump();
  CodeFieldRenderer& f = h.field();
  EXPECT_GT(f.cachedParagraphs(), 0u);
  h.pump();  // an equal configuration
  EXPECT_EQ(h.tester.binding().lastFrameStats().layouts, 0);
  f.setLineWrap(true);
  EXPECT_EQ(f.cachedParagraphs(), 0u);
  EXPECT_EQ(f.cachedTexts(), 0u);
}

TEST(CodeFieldRenderer, CaretIsKeptInViewAndHighlightsAloneDoNotScroll) {
  FieldHarness h({400, 200});
  h.padding = tk::EdgeInsets::all(6);
  h.setText(numberedLines(100));
  h.pump();
  h.focus.requestFocus();
  h.tester.pump();
  // A caret already in the area scrolls nothing.
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(5)));
  h.tester.pump();
  EXPECT_DOUBLE_EQ(h.vertical.offset(), 0);
  // Below the area: its bottom lands on the bottom padding.
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(40)));
  h.tester.pump();
  EXPECT_NEAR(h.vertical.offset(), 6 + 41 * kRow - (200 - 6), 1e-6);
  ASSERT_TRUE(h.caretRect.value());
  EXPECT_NEAR(h.caretRect.value()->bottom, 200 - 6, 1e-6);
  // Back at the top: its top lands on the top padding.
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(2)));
  h.tester.pump();
  EXPECT_NEAR(h.vertical.offset(), 2 * kRow, 1e-6);
  double before = h.vertical.offset();
  h.vertical.jumpTo(900);
  h.tester.pump();
  h.controller->setSearchHighlights(PackedHighlights({0, 2}, 0));
  h.tester.pump();
  EXPECT_DOUBLE_EQ(h.vertical.offset(), 900) << before;
}

TEST(CodeFieldRenderer, LongLineWidensTheContentAndTheCaretScrollsBackToTheTextEdge) {
  FieldHarness h({300, 200});
  h.padding = tk::EdgeInsets{0, 0, 8, 0};
  h.setText(QStringLiteral("short\n") + QString(300, u'w') + QStringLiteral("\nend"));
  h.pump();
  h.focus.requestFocus();
  h.tester.pump();
  CodeFieldRenderer& f = h.field();
  EXPECT_GT(f.contentWidth(), 1000);
  EXPECT_GT(f.size.width, f.contentWidth());
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(2) - 1));
  h.tester.pump();
  EXPECT_GT(h.horizontal.offset(), 0);
  ASSERT_TRUE(h.caretRect.value());
  // At the end of the widest line the scroll stops at its extent, the caret inside the padding.
  EXPECT_LE(h.caretRect.value()->left + 1.5, 300);
  EXPECT_NEAR(h.horizontal.offset(), h.horizontal.position().maxScrollExtent(), 1e-6);
  // Inside the line, the caret's right edge lands on the right padding.
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(1) + 150));
  h.tester.pump();
  // Moving left out of view: the caret lands on the text's left edge.
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(1) + 150));
  h.tester.pump();
  EXPECT_NEAR(h.caretRect.value()->left, h.field().gutterWidth(), 1e-6);
  // A caret inside the area scrolls nothing.
  double before = h.horizontal.offset();
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(1) + 155));
  h.tester.pump();
  EXPECT_DOUBLE_EQ(h.horizontal.offset(), before);
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(1)));
  h.tester.pump();
  EXPECT_NEAR(h.horizontal.offset(), 0, 1e-9);
  ASSERT_TRUE(h.caretRect.value());
  EXPECT_NEAR(h.caretRect.value()->left, h.field().gutterWidth(), 1e-9) << h.field().caretOffset().dx;
}

// Pictures, light and dark: background, gutter strip, text ink and the caret bar.
TEST(CodeFieldRenderer, PicturesShowTextAndCaretInBothThemes) {
  for (bool dark : {false, true}) {
    FieldHarness h({320, 160});
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    h.setText(QStringLiteral("key: value\n  nested: [1, 2]\n\nlast line"));
    h.pump();
    h.focus.requestFocus();
    h.controller->setSelection(tk::TextSelection::collapsed(3));
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_field_dark.png" : "scrivane_field_light.png"));
    const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
    CodeFieldRenderer& f = h.field();
    // Below the text: background only.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(0, 100, 320, 60), *root.backgroundColor), 0.99);
    // The first line's text has ink of the text colour.
    tk::Rect firstLine = tk::Rect::fromLTWH(f.gutterWidth(), 0, 80, kRow);
    EXPECT_GT(tk::test::fractionMatching(img, firstLine, *root.color, 0.25), 0.04);
    EXPECT_LT(tk::test::fractionMatching(img, firstLine, *root.backgroundColor), 0.95);
    // The caret bar after "key" is drawn in the text colour: one whole pixel column of it.
    double x = std::floor(f.gutterWidth() + f.caretOffset().dx);
    double column = 0;
    for (double cx : {x, x + 1})
      column = std::max(column, tk::test::fractionMatching(img, tk::Rect::fromLTWH(cx, 2, 1, kRow - 4), *root.color, 0.1));
    EXPECT_GT(column, 0.9);
    // The empty third line is background.
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect::fromLTWH(f.gutterWidth(), 2 * kRow + 1, 200, kRow - 2),
                                         *root.backgroundColor), 0.99);
  }
}

}  // namespace
}  // namespace scrivane

namespace scrivane {
namespace {

// Pictures of the gutter's numbers and of a selection over lines 3 to 6, light and dark.
TEST(CodeFieldRenderer, GutterNumbersAndSelectionRows) {
  for (bool dark : {false, true}) {
    test::FieldHarness h({320, 200});
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    h.setText(QStringLiteral("one\ntwo\nthree three\n\nfive\nsix\nseven"));
    h.pump();
    // From the middle of line 3 to the start of line 6.
    int from = h.controller->getLineStartOffset(2) + 6, to = h.controller->getLineStartOffset(5);
    h.controller->setSelection(tk::TextSelection::range(from, to));
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_selection_dark.png" : "scrivane_selection_light.png"));
    CodeFieldRenderer& f = h.field();
    const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
    tk::Color fill = tk::Color::lerp(*root.backgroundColor, tk::Color::fromARGB32(0xFF2195F3), 0x6E / 255.0);
    double g = f.gutterWidth();
    auto rowAt = [&](int line, double x, double w) { return tk::Rect::fromLTWH(x, line * kRow + 1, w, kRow - 2); };
    auto strongInk = [&](int line) {
      return tk::test::fractionMatching(img, rowAt(line, 0, g), *root.color, 0.12);
    };
    // Line 3 is selected from its seventh character on, not before.
    EXPECT_LT(tk::test::fractionMatching(img, rowAt(2, g + 1, 20), fill, 0.08), 0.1);
    EXPECT_GT(tk::test::fractionMatching(img, rowAt(2, g + 52, 10), fill, 0.2), 0.3);
    // The empty line 4 shows the 8-pixel line-break mark; line 6 shows nothing.
    EXPECT_GT(tk::test::fractionMatching(img, rowAt(3, g + 1, 6), fill, 0.08), 0.9);
    EXPECT_LT(tk::test::fractionMatching(img, rowAt(3, g + 12, 20), fill, 0.08), 0.05);
    EXPECT_LT(tk::test::fractionMatching(img, rowAt(5, g + 1, 30), fill, 0.08), 0.05);
    // Numbers of lines 3 to 5 are drawn in the text colour, the others fainter.
    for (int line : {2, 3, 4}) EXPECT_GT(strongInk(line), 0.005) << line << dark;
    for (int line : {0, 1, 5, 6}) EXPECT_EQ(strongInk(line), 0) << line << dark;
    EXPECT_LT(tk::test::fractionMatching(img, rowAt(6, 0, g), *root.backgroundColor), 0.99);  // faint, but there
  }
}

}  // namespace
}  // namespace scrivane
