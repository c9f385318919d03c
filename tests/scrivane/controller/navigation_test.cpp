// The controller's caret moves and the controller's half of folding (the hiding lookup).
#include "platform/base/errors.h"
#include "scrivane/controller/controller.h"
#include "scrivane/errors.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <gtest/gtest.h>
#include <functional>

namespace scrivane {
namespace {

// Loads the rope library before the controller makes its first rope.
struct NativeLoaded {
  NativeLoaded() { test::loadNativeLibrary(); }
};

// A controller over a text, the caret at `caret`.
struct Doc : NativeLoaded {
  Doc(const QString& text, int caret) {
    c.replaceRange(0, 0, text);
    c.setSelection(tk::TextSelection::collapsed(caret));
  }
  ~Doc() { c.dispose(); }
  int extent() const { return c.selection().extentOffset; }
  // Being a base, NativeLoaded is constructed before this member, so the library is there when the
  // controller is made.
  ScrivaneController c;
};

void fold(ScrivaneController& c, int start, int end) {
  // Works on a copy of the map and hands it back whole. The map is keyed by start line, so a fold
  // with the same start is replaced.
  FoldMap m = c.foldings();
  auto r = std::make_shared<FoldRange>(start, end);
  r->isFolded = true;
  m[start] = r;
  c.setFoldings(m);
}

TEST(ControllerNavigation, CharacterLineAndDocumentMoves) {
  struct Case {
    const char* name;
    QString text;
    int caret;
    std::function<void(ScrivaneController&)> move;
    // A move without shift leaves base and extent equal; with shift the base stays, so extending
    // from 5 to the document start gives base 5 and extent 0.
    int base, extent;
  } cases[] = {
      {"left at 0 stays", "ab", 0, [](auto& c) { c.pressLeftArrowKey(); }, 0, 0},
      {"right at the end stays", "ab", 2, [](auto& c) { c.pressRightArrowKey(); }, 2, 2},
      {"home goes to column 0 on an indented line", "x\n    abc", 8, [](auto& c) { c.pressHomeKey(); }, 2, 2},
      {"end counts a surrogate pair once", QStringLiteral("a\U0001F600b\nz"), 0, [](auto& c) { c.pressEndKey(); }, 3, 3},
      {"up on the first line goes to 0", "abc\ndef", 2, [](auto& c) { c.pressUpArrowKey(); }, 0, 0},
      {"down on the last line goes to the end", "abc\ndef", 5, [](auto& c) { c.pressDownArrowKey(); }, 7, 7},
      {"down keeps the column", "abcdef\nxyz123", 4, [](auto& c) { c.pressDownArrowKey(); }, 11, 11},
      {"shift+end extends", "abc\ndef", 1, [](auto& c) { c.pressEndKey(true); }, 1, 3},
      {"ctrl+shift+home extends to 0", "abc\ndef", 5, [](auto& c) { c.pressDocumentHomeKey(true); }, 5, 0},
      {"document end", "abc\ndef", 1, [](auto& c) { c.pressDocumentEndKey(); }, 7, 7},
      {"select all", "abc\ndef", 1, [](auto& c) { c.selectAll(); }, 0, 7},
      {"select all of nothing", "", 0, [](auto& c) { c.selectAll(); }, 0, 0},
  };
  for (const Case& k : cases) {
    Doc d(k.text, k.caret);
    k.move(d.c);
    EXPECT_EQ(d.c.selection().baseOffset, k.base) << k.name;
    EXPECT_EQ(d.c.selection().extentOffset, k.extent) << k.name;
  }
}

TEST(ControllerNavigation, LeftAndRightCollapseASelectionAndShiftMovesTheExtent) {
  Doc d("abcdef", 0);
  d.c.setSelection(tk::TextSelection::range(1, 4));
  d.c.pressLeftArrowKey();
  EXPECT_EQ(d.c.selection(), tk::TextSelection::collapsed(1));
  d.c.setSelection(tk::TextSelection::range(4, 1));
  // With a selection, right goes to its greater offset and left to its smaller one without moving
  // a further unit, whichever end is the base: base 4, extent 1 gives 4.
  d.c.pressRightArrowKey();
  EXPECT_EQ(d.c.selection(), tk::TextSelection::collapsed(4));
  d.c.setSelection(tk::TextSelection::range(2, 4));
  d.c.pressLeftArrowKey(true);
  EXPECT_EQ(d.c.selection(), tk::TextSelection::range(2, 3));
}

TEST(ControllerNavigation, VerticalMovesUseTheCurrentColumnOnly) {
  QString text = QString(40, u'a') + "\nshort\n" + QString(40, u'b');
  Doc d(text, 30);
  d.c.pressDownArrowKey();
  // The middle line starts at 41, after 40 units and a break; its five units cut column 30 to 5.
  EXPECT_EQ(d.extent(), 41 + 5);
  d.c.pressDownArrowKey();
  EXPECT_EQ(d.extent(), 47 + 5);  // column 5, not 30
}

TEST(ControllerNavigation, WordMoves) {
  struct Case {
    const char* name;
    QString text;
    int caret;
    bool right;
    // Right from trailing spaces passes over blank lines: in the third case the lines start at 0,
    // 7, 8 and 12, and baz sits two spaces in, so 14. Left stops at the line start when only
    // spaces precede the caret; the break is crossed from the line start itself.
    int extent;
  } cases[] = {
      {"right inside the last word stops at the line end", "foo bar\nnext", 5, true, 7},
      {"right at the line end goes to the next line", "foo bar\nnext", 7, true, 8},
      {"right from trailing spaces skips blank lines", "foo   \n\n   \n  baz", 4, true, 14},
      {"right in the last run goes to the end", "foo bar", 5, true, 7},
      {"right from a word start goes to the next run", "foo.bar", 0, true, 3},
      {"right over spaces stops at the word", "foo   bar", 3, true, 6},
      {"left at a line start goes to the previous end", "abc\ndef", 4, false, 3},
      {"left behind a word and spaces goes to the word start", "x foo   ", 8, false, 2},
      {"left inside a symbol run goes to its start", "a ::=b", 5, false, 2},
      {"left with only spaces before goes to the line start", "x\n   y", 5, false, 2},
      {"left skips a byte-order mark as white space", QString::fromUtf16(u"a \uFEFF"), 3, false, 0},
      {"right skips a line of a byte-order mark", QString::fromUtf16(u"foo  \n\uFEFF\n  baz"), 4, true, 10},
  };
  for (const Case& k : cases) {
    Doc d(k.text, k.caret);
    k.right ? d.c.moveWordRight() : d.c.moveWordLeft();
    EXPECT_EQ(d.extent(), k.extent) << k.name;
  }
  Doc end("ab", 2);
  int notified = 0;
  end.c.addListener([&] { ++notified; });
  end.c.moveWordRight();
  Doc start("ab", 0);
  start.c.moveWordLeft();
  // A move that cannot go further notifies no one. The listener sits on the first document only;
  // the second is checked by its offset.
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(end.extent(), 2);
  EXPECT_EQ(start.extent(), 0);
}

TEST(ControllerNavigation, FoldedLinesAreSkippedAndNeverHoldTheCaret) {
  // Lines: 0 "a:", 1..3 "  b", 4 "c".
  Doc d("a:\n  b\n  b\n  b\nc", 0);
  fold(d.c, 0, 3);
  EXPECT_TRUE(d.c.isLineInFoldedRegion(2));
  EXPECT_FALSE(d.c.isLineInFoldedRegion(0));
  EXPECT_FALSE(d.c.isLineInFoldedRegion(4));
  d.c.pressDownArrowKey();
  EXPECT_EQ(d.extent(), d.c.getLineStartOffset(4));
  d.c.pressUpArrowKey();
  EXPECT_EQ(d.extent(), 0);
  // Right from the end of the folded header lands after the fold.
  d.c.setSelection(tk::TextSelection::collapsed(2));
  d.c.pressRightArrowKey();
  EXPECT_EQ(d.extent(), d.c.getLineStartOffset(4));
  // Left from there lands at the end of the header.
  d.c.pressLeftArrowKey();
  EXPECT_EQ(d.extent(), 2);
}

TEST(ControllerFolding, TheHidingFoldIsFoundAtAnyDistance) {
  Doc d(test::numberedLines(10), 0);
  FoldMap m;
  auto add = [&](int s, int e, bool folded) {
    auto r = std::make_shared<FoldRange>(s, e);
    r->isFolded = folded;
    m[s] = r;
  };
  add(0, 250000, true);   // long ago, still reaching far
  add(10, 20, true);
  add(30, 40, false);      // unfolded: hides nothing
  add(200000, 200010, true);
  // The text has ten lines, yet the folds reach to 250000: the lookup goes by the fold ranges, not
  // by the text.
  d.c.setFoldings(m);
  // Only folded ranges are cached, so the open one from 30 to 40 is left out.
  ASSERT_EQ(d.c.foldSortedCache().size(), 3u);
  EXPECT_EQ(d.c.foldHiding(15)->start, 10);       // the nearest one
  EXPECT_EQ(d.c.foldHiding(200005)->start, 200000);
  // The fold starting at 200000 comes nearest before this line but ends at 200010, so the search
  // must go on past it to the one that starts at 0.
  EXPECT_EQ(d.c.foldHiding(240000)->start, 0);    // 240000 lines away
  EXPECT_FALSE(d.c.foldHiding(0));
  add(0, 250000, false);
  d.c.setFoldings(m);
  EXPECT_FALSE(d.c.foldHiding(240000));
  EXPECT_FALSE(d.c.foldHiding(10));                // a header is not hidden
  EXPECT_TRUE(d.c.foldHiding(11));
}

TEST(ControllerFolding, ScrollToLineChecksTheLineAndTheView) {
  Doc d(test::numberedLines(5), 0);
  EXPECT_THROW(d.c.scrollToLine(-1), RangeError);
  EXPECT_THROW(d.c.scrollToLine(5), RangeError);
  try {
    d.c.scrollToLine(2);
    FAIL();
  } catch (const ks::StateError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("No editor is mounted on this controller"));
  }
}

}  // namespace
}  // namespace scrivane
