// The code field's long lines: the cut after 10000 characters with its marker, showing whole
// lines once the caret or a press goes past it, and slices of lines over 4096 UTF-16 units
// (columns, rows, reuse, growth, surrogate pairs), with the caret and hit tests on them.
#include "tests/support/gallery.h"
#include "platform/toolkit/testing/pictures.h"
#include "scrivane/text_offsets.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

using test::FieldHarness;
constexpr double kRow = 16.8;
const QString kEmoji = QStringLiteral("\U0001F600");

QString repeated(const QString& unit, int times) { return unit.repeated(times); }

double caretX(FieldHarness& h, int offset) {
  h.controller->setSelection(tk::TextSelection::collapsed(offset));
  return h.field().caretOffset().dx;
}

TEST(CodeFieldLongLines, LinesOverTenThousandCharactersAreCut) {
  struct Case {
    const char* name;
    QString line;
    bool wrap;
    bool cut;
    int shownUnits;
  } cases[] = {
      {"exactly 10000", repeated(QStringLiteral("x"), 10000), false, false, 10000},
      {"10001", repeated(QStringLiteral("x"), 10001), false, true, 10000},
      {"10001 emoji: cut by characters", repeated(kEmoji, 10001), false, true, 20000},
      {"10001 while wrapping", repeated(QStringLiteral("x"), 10001), true, false, 10001},
  };
  double whole = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldHarness h({400, 200});
    h.lineWrap = c.wrap;
    h.setText(QStringLiteral("short\n") + c.line + QStringLiteral("\nafter"));
    h.pump();
    CodeFieldRenderer& f = h.field();
    EXPECT_EQ(f.isCut(1), c.cut);
    EXPECT_EQ(f.lineText(1).size(), c.shownUnits);
    EXPECT_FALSE(f.isCut(0));
    if (c.wrap) continue;
    // The measured width includes the marker " …".
    if (c.line.size() == 10000) whole = f.contentWidth();
    else if (c.line.startsWith(u'x')) { EXPECT_GT(f.contentWidth() - whole, 8); }
  }
}

// The marker follows the cut text, in the text colour; nothing is drawn after it.
TEST(CodeFieldLongLines, CutMarkerPictures) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FieldHarness h({400, 80});
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    h.setText(QStringLiteral("short\n") + repeated(QStringLiteral("ab "), 3400));
    h.pump();
    CodeFieldRenderer& f = h.field();
    int start = h.controller->getLineStartOffset(1);
    double end = caretX(h, start + 10000);
    h.controller->setSelection(tk::TextSelection::collapsed(0));
    h.horizontal.jumpTo(end - 250);
    h.tester.pump();
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_cut_dark.png" : "scrivane_cut_light.png"));
    const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
    double x = f.gutterWidth() + end - h.horizontal.offset();
    auto ink = [&](double from, double to) {
      return tk::test::fractionMatching(img, tk::Rect{x + from, kRow + 2, x + to, 2 * kRow - 2}, *root.color, 0.3);
    };
    EXPECT_GT(ink(-60, 0), 0.05) << "the text before the cut";
    EXPECT_GT(ink(4, 18), 0.01) << "the marker (three dots)";
    EXPECT_EQ(ink(22, 120), 0) << "after the marker";
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{x + 22, kRow + 1, x + 120, 2 * kRow - 1}, *root.backgroundColor),
              0.99);
  }
}

TEST(CodeFieldLongLines, CaretOrPressPastTheCutShowsWholeLines) {
  enum Move { collapsedPast, rangeEndingPast, collapsedAtCut, pressPast, pressBefore };
  struct Case {
    const char* name;
    Move move;
    bool whole;
  } cases[] = {
      {"a collapsed caret past the cut", collapsedPast, true},
      {"a selection that ends past the cut", rangeEndingPast, false},
      {"a caret at the cut", collapsedAtCut, false},
      {"a press right of the cut text", pressPast, true},
      {"a press on the cut text", pressBefore, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldHarness h({400, 120});
    h.setText(QStringLiteral("short\n") + repeated(QStringLiteral("x"), 12000) + QStringLiteral("\nafter"));
    h.pump();
    h.focus.requestFocus();
    h.tester.pump();
    CodeFieldRenderer& f = h.field();
    int start = h.controller->getLineStartOffset(1);
    double cutEnd = caretX(h, start + 10000);
    h.controller->setSelection(tk::TextSelection::collapsed(0));
    h.tester.pump();
    switch (c.move) {
      case collapsedPast: h.controller->setSelection(tk::TextSelection::collapsed(start + 10001)); break;
      case rangeEndingPast: h.controller->setSelection(tk::TextSelection::range(start, start + 10001)); break;
      case collapsedAtCut: h.controller->setSelection(tk::TextSelection::collapsed(start + 10000)); break;
      case pressPast:
      case pressBefore: {
        h.horizontal.jumpTo(cutEnd - 200);
        h.tester.pump();
        double x = f.gutterWidth() + cutEnd - h.horizontal.offset() + (c.move == pressPast ? 30 : -30);
        EXPECT_EQ(f.pastCut(f.toContent({x, kRow * 1.5})), c.move == pressPast);
        h.tester.tapAt({x, kRow * 1.5});
        break;
      }
    }
    h.tester.pump();
    h.tester.pump();
    EXPECT_EQ(f.showsWholeLines(), c.whole);
    EXPECT_EQ(f.lineText(1).size(), c.whole ? 12000 : 10000);
    EXPECT_EQ(f.isCut(1), !c.whole);
    if (c.move == collapsedPast) {
      // The caret was scrolled into view after the frame, and the field grew to the whole line.
      ASSERT_TRUE(h.caretRect.value());
      EXPECT_GT(h.horizontal.offset(), cutEnd - 400);
      EXPECT_GT(f.contentWidth(), cutEnd * 1.1);
    }
  }
}

// Caret positions and offsets at positions on a cut line: the cut end is the line's last
// reachable place until whole lines are shown.
TEST(CodeFieldLongLines, CaretAndHitTestAtTheCut) {
  FieldHarness h({400, 120});
  h.setText(QStringLiteral("short\n") + repeated(QStringLiteral("x"), 10500));
  h.pump();
  CodeFieldRenderer& f = h.field();
  int start = h.controller->getLineStartOffset(1);
  double w = caretX(h, start + 1);
  ASSERT_GT(w, 1);
  struct CaretCase {
    int column;
    double x;
  } carets[] = {{0, 0}, {1, w}, {4096, 4096 * w}, {9999, 9999 * w}, {10000, 10000 * w}};
  for (const CaretCase& c : carets) EXPECT_NEAR(caretX(h, start + c.column), c.x, 0.05 * w + 0.01) << c.column;
  double y = kRow * 1.5;
  struct HitCase {
    const char* name;
    double x;
    int column;
    bool pastCut;
  } hits[] = {
      {"left half of the first character", 0.3 * w, 0, false},
      {"inside the text", 5000.2 * w, 5000, false},
      {"just before the cut", 9999.8 * w, 10000, false},
      {"on the marker", 10000 * w + 6, 10000, true},
      {"far right", 10000 * w + 500, 10000, true},
  };
  for (const HitCase& c : hits) {
    EXPECT_EQ(f.textOffsetAtContent({c.x, y}), start + c.column) << c.name;
    EXPECT_EQ(f.pastCut({c.x, y}), c.pastCut) << c.name;
  }
  EXPECT_FALSE(f.pastCut({10000 * w + 6, 0.5 * kRow})) << "the short line";
}

// Lines over 4096 UTF-16 units are drawn as a slice around the view.
TEST(CodeFieldLongLines, SlicesStartAboveFourThousandNinetySixUnits) {
  struct Case {
    const char* name;
    QString line;
    bool sliced;
  } cases[] = {
      {"4096 units", repeated(QStringLiteral("x"), 4096), false},
      {"4097 units", repeated(QStringLiteral("x"), 4097), true},
      {"2048 emoji and one letter", repeated(kEmoji, 2048) + QStringLiteral("x"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FieldHarness h({400, 120});
    h.setText(QStringLiteral("short\n") + c.line);
    h.pump();
    CodeFieldRenderer& f = h.field();
    const CodeFieldRenderer::LineSlice* s = f.sliceOf(1);
    ASSERT_EQ(s != nullptr, c.sliced);
    EXPECT_EQ(f.sliceOf(0), nullptr);
    if (!s) continue;
    EXPECT_EQ(s->start, 0);
    EXPECT_GT(s->end, 40);
    EXPECT_LT(s->end, 400);  // the view and one view width to the right
    EXPECT_EQ(s->text, c.line);
  }
}

// A long line that a pass does not paint loses its slice, even between painted lines: here it is
// folded away under its header.
TEST(CodeFieldLongLines, ALineThatIsNotPaintedLosesItsSlice) {
  FieldHarness h({400, 120});
  h.setText(QStringLiteral("a:\n  ") + repeated(QStringLiteral("x"), 5000) + QStringLiteral("\nb"));
  h.pump();
  CodeFieldRenderer& f = h.field();
  ASSERT_TRUE(f.sliceOf(1));
  ASSERT_TRUE(f.toggleFold(f.getOrComputeFoldRange(0)));
  h.pump();
  ASSERT_EQ(f.paintLines(), (std::vector<int64_t>{0, 2}));
  EXPECT_EQ(f.sliceOf(1), nullptr);
}

// Scrolling inside a slice's cover reuses it; further grows one from it (right or left) or
// makes a fresh one; boundaries never split a surrogate pair and the character offsets that
// are counted from the old slice agree with counting from the line's start.
TEST(CodeFieldLongLines, SlicesAreReusedGrownAndNeverSplitPairs) {
  FieldHarness h({400, 120});
  QString line = repeated(QStringLiteral("ab") + kEmoji, 2500);  // 10000 units, 7500 characters
  h.setText(QStringLiteral("short\n") + line);
  h.pump();
  CodeFieldRenderer& f = h.field();
  auto slice = [&] { return f.sliceOf(1); };
  ASSERT_TRUE(slice());
  CodeParagraph first = slice()->paragraph;
  // Each step: where the view goes, as a function of the slice shown before it.
  struct Step {
    const char* name;
    std::function<double(const CodeFieldRenderer::LineSlice&, double)> scroll;
    bool reused;
  } steps[] = {
      {"less than a view width", [](auto&, double at) { return at + 150; }, true},
      {"just past the cover's right", [&](auto& s, double) { return s.cover.right + f.gutterWidth() - 350; }, false},
      {"past it again", [&](auto& s, double) { return s.cover.right + f.gutterWidth() - 300; }, false},
      {"far away", [](auto&, double) { return 30000.0; }, false},
      {"just past the cover's left", [&](auto& s, double) { return s.cover.left + f.gutterWidth() - 40; }, false},
      {"back inside", [](auto&, double at) { return at + 20; }, true},
  };
  CodeParagraph last = first;
  double at = 0;
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    at = st.scroll(*slice(), at);
    h.horizontal.jumpTo(at);
    h.tester.pump();
    ASSERT_NEAR(h.horizontal.offset(), at, 1e-6);
    const CodeFieldRenderer::LineSlice* s = slice();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->paragraph == last, st.reused);
    // The view lies inside the cover.
    double left = at - f.gutterWidth();
    EXPECT_LE(s->cover.left, left);
    EXPECT_GE(s->cover.right, left + 400);
    for (int b : {s->start, s->end}) EXPECT_FALSE(b > 0 && b < line.size() && line[b].isLowSurrogate()) << b;
    TextOffsets o(line);
    EXPECT_EQ(s->scalarStart, o.toScalarOffset(s->start));
    EXPECT_EQ(s->scalarEnd, o.toScalarOffset(s->end));
    // The caret inside the slice sits where the whole line puts it.
    int column = int((s->scalarStart + s->scalarEnd) / 2);
    int units = o.toUtf16Offset(column);
    CodeParagraph whole = layoutCodeParagraph(line.left(units), tk::TextStyle{}, CodeParagraphStyle{}, tk::kInfinity);
    EXPECT_NEAR(caretX(h, h.controller->getLineStartOffset(1) + column), whole->maxIntrinsicWidth(), 2.0);
    last = s->paragraph;
    h.horizontal.jumpTo(at);  // the caret may have moved the view
  }
  // An edit on the line makes the next slice fresh for the new text.
  int lineStart = h.controller->getLineStartOffset(1);
  h.controller->replaceRange(lineStart, lineStart + 1, QStringLiteral("Z"));
  h.tester.pump();
  ASSERT_TRUE(slice());
  EXPECT_TRUE(slice()->text.startsWith(u'Z'));
  EXPECT_NE(slice()->paragraph, last);
}

// While wrapping, a slice is a run of rows starting on a row boundary; pictures show the rows in
// view drawn, and a search match inside the slice filled.
TEST(CodeFieldLongLines, WrappedSlicesAndMatchesInSlices) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FieldHarness h({400, 200});
    h.theme = dark ? test::darkTheme() : test::lightTheme();
    h.lineWrap = true;
    h.setText(QStringLiteral("short\n") + repeated(QStringLiteral("word "), 2000) + QStringLiteral("\nafter"));
    h.pump();
    h.tester.pump();
    CodeFieldRenderer& f = h.field();
    ASSERT_GT(f.lines().rowsOf(1), 100);
    h.vertical.jumpTo(kRow * 80);
    h.tester.pump();
    const CodeFieldRenderer::LineSlice* s = f.sliceOf(1);
    ASSERT_TRUE(s);
    EXPECT_GT(s->start, 0);
    EXPECT_EQ(s->cover.left, -tk::kInfinity);
    EXPECT_NEAR(std::fmod(s->origin.dy, kRow), 0, 1e-6);
    EXPECT_LE(s->cover.top, kRow * 79);
    EXPECT_GE(s->cover.bottom, kRow * 79 + 200);
    // A match in the middle of the slice.
    int lineStart = h.controller->getLineStartOffset(1);
    int at = lineStart + int((s->scalarStart + s->scalarEnd) / 2) / 5 * 5;
    // (unfocused: the caret is not drawn; moving it keeps it in view)
    h.controller->setSelection(tk::TextSelection::collapsed(at));
    tk::Offset caret = f.caretOffset();
    h.controller->setSearchHighlights(PackedHighlights({at, at + 4}, 0));
    h.tester.pump();
    QImage img = h.tester.renderToImage();
    img.save(QDir(kstest::galleryRoot()).filePath(dark ? "scrivane_slice_rows_dark.png" : "scrivane_slice_rows_light.png"));
    double y = caret.dy - h.vertical.offset();
    double x = f.gutterWidth() + caret.dx;
    ASSERT_GT(y, 0);
    ASSERT_LT(y + kRow, 200);
    EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{x + 2, y + 2, x + 20, y + kRow - 2},
                                         tk::Color::fromARGB32(0xFF01A2FF), 0.06),
              0.4);
    // Every row in view carries text.
    const tk::TextStyle root = h.theme->at(QStringLiteral("root"));
    for (double row = 0; row + kRow < 200; row += kRow)
      EXPECT_GT(tk::test::fractionMatching(img, tk::Rect{f.gutterWidth(), row, 400, row + kRow}, *root.color, 0.3),
                0.01)
          << row;
  }
}

}  // namespace
}  // namespace scrivane
