// Folding in the code field: ranges found by brackets and indentation, folding with inner
// folds, the caret and folds, folds through edits, pointer toggles, the native computation of
// large documents and its agreement with the per-line rules.
// The library's own headers name a member `emit`, which Qt's keyword macro would rewrite.
#ifdef emit
#undef emit
#endif
#include "tests/native/hostlink/rope_model.h"
#include "hostlink/editor.h"
#include "scrivane/controller/document.h"
#include "tests/scrivane/code_area/field_harness.h"
#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

namespace scrivane {
namespace {

using test::FieldHarness;
constexpr double kRow = 16.8;

// Runs the virtual loop, workers and native replies until `done` holds (at most about 20 s).
template <class Done>
bool settle(FieldHarness& h, Done done) {
  for (int i = 0; i < 8000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    h.tester.loop().checkpoint();
    h.tester.loop().waitForWorkers();
    h.tester.loop().runUntilIdle();
    if (i > 200) QThread::usleep(2000);
    h.tester.pump(tk::ms(20));  // timers run on the virtual clock
  }
  h.tester.pump();
  return done();
}

int endOf(CodeFieldRenderer& f, int line) {
  FoldRangePtr r = f.computeFoldRangeForLine(line);
  return r ? r->endLine : -1;
}

QString lines(std::initializer_list<const char*> l) {
  QStringList out;
  for (const char* s : l) out << QString::fromUtf8(s);
  return out.join(u'\n');
}

TEST(FoldRanges, FoundByBracketsAndIndentation) {
  struct Case {
    const char* name;
    QString text;
    int tabSize;
    int line;
    int end;  // -1: no fold
  } cases[] = {
      {"colon block ends before the blank line", lines({"a:", "  b", "  c", "", "d"}), 2, 0, 2},
      {"colon followed by blank lines only", lines({"a:", "", "  ", ""}), 2, 0, -1},
      {"colon followed by the same indentation", lines({"  a:", "  b", "    c"}), 2, 0, -1},
      {"trailing white space after the colon", lines({"a:  \t", "  b"}), 2, 0, 1},
      {"ideographic space counts as blank", lines({"a:", "  b", "\u3000", "  c", "d"}), 2, 0, 3},
      {"a byte-order mark counts as blank", lines({"a:", "  b", "\uFEFF", "  c", "d"}), 2, 0, 3},
      {"a byte-order mark after the colon", lines({"a:\uFEFF", "  b"}), 2, 0, 1},
      {"curly closing three lines below", lines({"f(x, {", "  a", "  b", "})"}), 2, 0, 3},
      {"brackets all closed on the header", lines({"f(a) { b }", "  c", "}"}), 2, 0, -1},
      {"bracket closing before the indented block ends", lines({"a: [", "  1,", "  ]", "  more", "b"}), 2, 0, 2},
      {"never closed", lines({"open ( [ {", "  x"}), 2, 0, -1},
      {"stray closer on a later line is ignored", lines({"{", "  ) ]", "}"}), 2, 0, 2},
      {"inner brackets do not close the header's", lines({"[", "  [1]", "  (2", "  )", "]"}), 2, 0, 4},
      {"a tab moves to the next tab stop", lines({"  \tk:", "\t x", "    y"}), 4, 0, 1},
      {"a tab reaches the tab stop: not deeper", lines({"\tk:", "    x"}), 4, 0, -1},
      {"tab size 0 counts a tab as one column", lines({"\tk:", "  x", "\ty"}), 0, 0, 1},
      {"a line that is not a header", lines({"a:", "  b", "  c"}), 2, 1, -1},
  };
  for (const Case& c : cases) {
    FieldHarness h;
    h.controller->tabSize = c.tabSize;
    h.setText(c.text);
    h.pump();
    EXPECT_EQ(endOf(h.field(), c.line), c.end) << c.name;
    // The cache answers the same, and keeps a line without a fold as marked.
    FoldRangePtr cached = h.field().getOrComputeFoldRange(c.line);
    EXPECT_EQ(cached ? cached->endLine : -1, c.end) << c.name;
    EXPECT_TRUE(h.field().foldRanges().count(c.line)) << c.name;
  }
}

// A small nested document: 0 "root:" folds to 7, 1 "  a: {" to 4, 5 "  b:" to 7.
QString nestedText() {
  return lines({"root:", "  a: {", "    x: 1,", "    y: 2", "  }", "  b:", "    z: 3", "    w: 4", "tail"});
}

struct FoldingTest : testing::Test {
  FieldHarness h;
  void SetUp() override {
    h.setText(nestedText());
    h.pump();
  }
  CodeFieldRenderer& f() { return h.field(); }
  FoldRangePtr at(int line) { return f().getOrComputeFoldRange(line); }
  bool fold(int line) {
    bool done = f().toggleFold(at(line));
    h.tester.pump();
    return done;
  }
  std::vector<int> hidden() {
    std::vector<int> out;
    for (int i = 0; i < h.controller->lineCount(); ++i)
      if (f().isLineFolded(i)) out.push_back(i);
    return out;
  }
  std::vector<FoldedRegion> regions() { return h.controller->foldSortedCache(); }
};

TEST_F(FoldingTest, FoldingHidesTheBodyAndUnfoldingRestoresInnerFolds) {
  ASSERT_TRUE(fold(1));
  EXPECT_EQ(hidden(), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(regions(), (std::vector<FoldedRegion>{{1, 4}}));
  EXPECT_NEAR(f().lines().lineTop(5), 2 * kRow, 1e-9);  // the hidden lines take no height
  ASSERT_TRUE(fold(0));
  EXPECT_EQ(hidden(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(regions(), (std::vector<FoldedRegion>{{0, 7}}));
  EXPECT_FALSE(at(1)->isFolded);  // remembered by the outer fold instead
  EXPECT_NEAR(f().size.height, 300, 1e-9);
  EXPECT_EQ(f().paintLines(), (std::vector<int64_t>{0, 8}));
  // Unfolding the outer block folds the inner one again.
  ASSERT_TRUE(fold(0));
  EXPECT_EQ(hidden(), (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(at(1)->isFolded);
  // Unfolding everything returns the layout to uniform mode.
  ASSERT_TRUE(fold(1));
  EXPECT_TRUE(hidden().empty());
  EXPECT_TRUE(f().lines().uniform());
  EXPECT_FALSE(f().hasActiveFolds());
  // The controller keeps every range the view knew, folded or not.
  EXPECT_TRUE(h.controller->foldings().count(0) && h.controller->foldings().count(1));
}

TEST_F(FoldingTest, ARangeThatNoLongerFoldsIsNotToggled) {
  FoldRangePtr stale = at(5);
  h.controller->replaceRange(h.controller->getLineStartOffset(6), h.controller->length(), QStringLiteral("tail"));
  h.tester.pump();
  EXPECT_FALSE(f().toggleFold(stale));
  EXPECT_FALSE(f().toggleFold(nullptr));
  EXPECT_TRUE(regions().empty());
}

TEST_F(FoldingTest, FoldingMovesTheCaretToTheHeaderEnd) {
  struct Case {
    const char* name;
    tk::TextSelection selection;
    int expected;  // -1: unchanged
  } cases[] = {
      {"caret inside", tk::TextSelection::collapsed(h.controller->getLineStartOffset(3) + 2),
       h.controller->getLineStartOffset(1) + 6},
      {"selection's extent inside", tk::TextSelection::range(0, h.controller->getLineStartOffset(2) + 1),
       h.controller->getLineStartOffset(1) + 6},
      {"caret on the header", tk::TextSelection::collapsed(h.controller->getLineStartOffset(1) + 2), -1},
      {"caret below", tk::TextSelection::collapsed(h.controller->getLineStartOffset(6)), -1},
  };
  for (const Case& c : cases) {
    h.controller->setSelection(c.selection);
    h.tester.pump();
    ASSERT_TRUE(fold(1)) << c.name;
    tk::TextSelection expected = c.expected < 0 ? c.selection : tk::TextSelection::collapsed(c.expected);
    EXPECT_EQ(h.controller->selection(), expected) << c.name;
    ASSERT_TRUE(fold(1)) << c.name;  // unfold again
  }
}

TEST_F(FoldingTest, ACollapsedCaretOnAHiddenLineUnfoldsWhatHidesIt) {
  ASSERT_TRUE(fold(1));
  ASSERT_TRUE(fold(0));
  // A selection that is not collapsed leaves the folds alone.
  h.controller->setSelection(tk::TextSelection::range(0, h.controller->getLineStartOffset(3)));
  h.tester.pump();
  EXPECT_EQ(regions(), (std::vector<FoldedRegion>{{0, 7}}));
  // The outer fold opens, then the restored inner one that still hides the line.
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(3)));
  h.tester.pump();
  EXPECT_TRUE(regions().empty());
  EXPECT_TRUE(hidden().empty());
  // A line hidden only by the outer fold leaves the inner fold folded.
  ASSERT_TRUE(fold(1));
  ASSERT_TRUE(fold(0));
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(6)));
  h.tester.pump();
  EXPECT_EQ(regions(), (std::vector<FoldedRegion>{{1, 4}}));
}

TEST_F(FoldingTest, LoadingADocumentDropsEveryFold) {
  ASSERT_TRUE(fold(1));
  std::shared_ptr<ScrivaneDocument> document;
  auto load = [](std::shared_ptr<ScrivaneDocument>& out) -> QCoro::Task<> {
    auto made = ScrivaneDocument::fromText(nestedText());
    out = co_await made;
  };
  auto done = rt::toFuture(load(document));
  ASSERT_TRUE(settle(h, [&] { return done.isDone(); }));
  h.controller->load(*document);
  document->dispose();
  h.tester.pump();
  EXPECT_TRUE(h.controller->foldings().empty());
  EXPECT_TRUE(hidden().empty());
  EXPECT_FALSE(f().hasActiveFolds());
  EXPECT_FALSE(at(1)->isFolded);  // computed afresh
}

TEST_F(FoldingTest, ScrollingToAHiddenLineUnfoldsIt) {
  ASSERT_TRUE(fold(5));
  f().scrollToLine(6);
  h.tester.pumpAndSettle();
  EXPECT_TRUE(regions().empty());
  EXPECT_FALSE(f().unfoldAround(6));  // nothing left to unfold
}

TEST(Folding, FoldsFollowEdits) {
  struct Case {
    const char* name;
    std::vector<int> folded;  // headers folded, in order
    int fromLine, fromColumn, toLine, toColumn;
    QString inserted;
    std::vector<FoldedRegion> after;
  } cases[] = {
      {"a line inserted above moves the block down", {5}, 0, 0, 0, 0, QStringLiteral("new\n"), {{6, 8}}},
      {"typing inside the body keeps the fold", {1}, 2, 0, 2, 0, QStringLiteral("  "), {{1, 4}}},
      {"an edit far below keeps the fold", {1}, 8, 0, 8, 0, QStringLiteral("more "), {{1, 4}}},
      {"deleting a folded header gives back its inner folds", {1, 0}, 0, 0, 1, 0, QString(), {{0, 3}}},
      {"removing a body line shortens the fold", {5}, 6, 0, 7, 0, QString(), {{5, 6}}},
      {"a header joined onto the line above still folds there", {5}, 4, 3, 5, 0, QString(), {{4, 6}}},
      {"a body line that no longer closes the bracket drops it", {1}, 4, 2, 4, 3, QString(), {}},
      {"a line break inside the body lengthens the fold", {1}, 2, 4, 2, 4, QStringLiteral("\n   "), {{1, 5}}},
  };
  for (const Case& c : cases) {
    FieldHarness h;
    h.setText(nestedText());
    h.pump();
    CodeFieldRenderer& f = h.field();
    for (int line : c.folded) {
      ASSERT_TRUE(f.toggleFold(f.getOrComputeFoldRange(line))) << c.name;
      h.tester.pump();
    }
    int start = h.controller->getLineStartOffset(c.fromLine) + c.fromColumn;
    int end = h.controller->getLineStartOffset(c.toLine) + c.toColumn;
    h.controller->replaceRange(start, end, c.inserted);
    h.tester.pump(tk::ms(150));  // an edit inside one line reaches the folds when its buffer is written
    EXPECT_EQ(h.controller->foldSortedCache(), c.after) << c.name;
    // The layout hides exactly the lines of the folds that remain.
    for (int i = 0; i < h.controller->lineCount(); ++i)
      EXPECT_EQ(f.isLineFolded(i), h.controller->isLineInFoldedRegion(i)) << c.name << " line " << i;
  }
}

TEST(Folding, ANewFieldTakesOverTheControllersFoldsThatStillHold) {
  FieldHarness h;
  h.setText(nestedText());
  h.pump();
  ASSERT_TRUE(h.field().toggleFold(h.field().getOrComputeFoldRange(1)));
  ASSERT_TRUE(h.field().toggleFold(h.field().getOrComputeFoldRange(5)));
  h.tester.pump();
  // Without a field the text changes: block 5 loses a line, block 1 its closing bracket.
  h.tester.pumpView(tk::mk<tk::SizedBox>(0, 0));
  h.controller->replaceRange(h.controller->getLineStartOffset(4) + 2, h.controller->getLineStartOffset(4) + 3, QString());
  h.tester.pump(tk::ms(150));
  h.pump();
  CodeFieldRenderer& f = h.field();
  EXPECT_EQ(h.controller->foldSortedCache(), (std::vector<FoldedRegion>{{5, 7}}));
  EXPECT_TRUE(f.isLineFolded(6));
  EXPECT_FALSE(f.isLineFolded(2));
  EXPECT_EQ(f.paintLines(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 8}));
}

TEST(Folding, AnIndentedLineBelowAFoldedBlockDropsTheFold) {
  FieldHarness h;
  h.setText(lines({"a:", "  b", "", "c"}));
  h.pump();
  CodeFieldRenderer& f = h.field();
  ASSERT_TRUE(f.toggleFold(f.getOrComputeFoldRange(0)));
  h.tester.pump();
  // The block now reaches the new line: the folded range no longer holds.
  h.controller->replaceRange(h.controller->getLineStartOffset(3), h.controller->getLineStartOffset(3),
                             QStringLiteral("  d\n"));
  h.tester.pump();
  EXPECT_TRUE(h.controller->foldSortedCache().empty());
  EXPECT_EQ(f.getOrComputeFoldRange(0)->endLine, 3);
}

TEST(Folding, PressesOnTheChevronAndTheMarkerToggleWithoutMovingTheCaret) {
  FieldHarness h;
  h.setText(nestedText());
  h.pump();
  h.controller->setSelection(tk::TextSelection::collapsed(2));
  h.tester.pump();
  CodeFieldRenderer& f = h.field();
  int notified = 0;
  int token = h.controller->addListener([&] { ++notified; });
  double chevronX = f.gutterWidth() - 11;  // inside the fold icon strip
  h.tester.hover({f.gutterWidth() + 5, 6 * kRow + 8});
  EXPECT_EQ(f.cursor(), tk::MouseCursor::text);
  h.tester.hover({chevronX, 5 * kRow + 8});
  EXPECT_EQ(f.cursor(), tk::MouseCursor::click);
  h.tester.hover({chevronX, 6 * kRow + 8});
  EXPECT_EQ(f.cursor(), tk::MouseCursor::defer);  // no fold starts on line 6
  h.tester.tapAt({chevronX, 5 * kRow + 8});
  h.tester.pump();
  EXPECT_EQ(h.controller->foldSortedCache(), (std::vector<FoldedRegion>{{5, 7}}));
  EXPECT_EQ(h.controller->selection(), tk::TextSelection::collapsed(2));
  EXPECT_EQ(notified, 0);  // the release did not notify
  // The " ..." marker after the header's text unfolds it.
  double markerX = 0;
  for (double x = f.gutterWidth(); x < 300 && !markerX; x += 1)
    if (f.foldMarkerAt({x, 5 * kRow + 8})) markerX = x + 6;
  ASSERT_GT(markerX, f.gutterWidth() + 20);  // right of the header's four characters
  EXPECT_EQ(f.foldMarkerAt({markerX, 4 * kRow + 8}), nullptr);  // not on the line above
  h.tester.hover({markerX, 5 * kRow + 8});
  EXPECT_EQ(f.cursor(), tk::MouseCursor::click);
  h.tester.tapAt({markerX, 5 * kRow + 8});
  h.tester.pump();
  EXPECT_TRUE(h.controller->foldSortedCache().empty());
  // A press on a folded header's number selects the whole block with its last line break.
  ASSERT_TRUE(f.toggleFold(f.getOrComputeFoldRange(5)));
  h.tester.pump();
  h.tester.tapAt({4, 5 * kRow + 8});
  h.tester.pump();
  EXPECT_EQ(h.controller->selection(),
            tk::TextSelection::range(h.controller->getLineStartOffset(5), h.controller->getLineStartOffset(8)));
  h.controller->removeListener(token);
}

// `n` lines where every tenth opens a block of three indented lines.
QString blocks(int n) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << (i % 10 == 0 ? QStringLiteral("key%1:").arg(i) : QStringLiteral("  v%1").arg(i));
  return out.join(u'\n');
}

TEST(Folding, LargeDocumentsTakeTheirFoldsFromTheNativeComputation) {
  FieldHarness h;
  h.setText(blocks(10001));
  h.pump();
  CodeFieldRenderer& f = h.field();
  ASSERT_TRUE(f.foldsInBackground());
  // No fold is computed on the UI thread: nothing until the computation answers.
  EXPECT_EQ(f.getOrComputeFoldRange(0), nullptr);
  EXPECT_TRUE(f.foldRanges().empty());
  h.tester.pump(tk::ms(250));
  EXPECT_FALSE(f.foldComputationRunning());
  EXPECT_TRUE(f.foldRanges().empty());
  ASSERT_TRUE(settle(h, [&] { return !f.foldComputationRunning() && !f.foldRanges().empty(); }));
  EXPECT_EQ(f.foldRanges().size(), 1000u);  // key 10000 has no body
  ASSERT_TRUE(f.getOrComputeFoldRange(20));
  EXPECT_EQ(f.getOrComputeFoldRange(20)->endLine, 29);
  // Fold one, then type on a line above it: the fold stays where it is.
  ASSERT_TRUE(f.toggleFold(f.getOrComputeFoldRange(20)));
  h.tester.pump();
  h.controller->setSelection(tk::TextSelection::collapsed(h.controller->getLineStartOffset(5) + 2));
  h.controller->insertAtCurrentCursor(QStringLiteral("xyz"));
  h.tester.pump();
  EXPECT_EQ(h.controller->foldSortedCache(), (std::vector<FoldedRegion>{{20, 29}}));
  // A line inserted above moves it; the next computation keeps the same folded object.
  FoldRangePtr folded = f.getOrComputeFoldRange(20);
  h.controller->replaceRange(0, 0, QStringLiteral("top\n"));
  h.tester.pump();
  EXPECT_EQ(h.controller->foldSortedCache(), (std::vector<FoldedRegion>{{21, 30}}));
  ASSERT_TRUE(settle(h, [&] { return !f.foldComputationRunning() && f.foldRanges().count(21); }));
  ASSERT_TRUE(f.getOrComputeFoldRange(21));
  EXPECT_TRUE(f.getOrComputeFoldRange(21)->isFolded);
  EXPECT_EQ(h.controller->foldSortedCache(), (std::vector<FoldedRegion>{{21, 30}}));
}

TEST(Folding, AStaleNativeAnswerIsDroppedAndAskedAgain) {
  FieldHarness h;
  h.setText(blocks(12000));
  h.pump();
  CodeFieldRenderer& f = h.field();
  ASSERT_TRUE(settle(h, [&] { return f.foldComputationRunning(); }));
  // Edited while computing: the answer is for the old text.
  h.controller->replaceRange(0, 0, QStringLiteral("a:\n  b\n"));
  ASSERT_TRUE(settle(h, [&] { return !f.foldComputationRunning(); }));
  EXPECT_TRUE(f.foldRanges().empty());
  ASSERT_TRUE(settle(h, [&] { return !f.foldComputationRunning() && !f.foldRanges().empty(); }));
  ASSERT_TRUE(f.getOrComputeFoldRange(0));
  EXPECT_EQ(f.getOrComputeFoldRange(0)->endLine, 1);
  EXPECT_EQ(f.getOrComputeFoldRange(12)->endLine, 21);
}

// The app's per-line rules, the native computation and the reference rules fold alike.
TEST(Folding, NativeAndAppFoldsAgreeAroundTenThousandLines) {
  for (size_t count : {9990u, 10010u}) {
    std::u16string doc = ropetest::foldDocument(uint32_t(count), count);
    QString text = QString::fromStdU16String(doc);
    FieldHarness h;
    h.controller->tabSize = 2;
    h.setText(text);
    h.pump();
    CodeFieldRenderer& f = h.field();
    std::vector<std::pair<int, int>> reference;
    for (const auto& r : ropetest::referenceFolds(doc, 2)) reference.push_back({r.startLine, r.endLine});
    std::vector<std::pair<int, int>> app;
    for (int line = 0; line < h.controller->lineCount(); ++line)
      if (FoldRangePtr r = f.computeFoldRangeForLine(line)) app.push_back({r->startLine, r->endLine});
    auto task = ks::hostlink::foldsComputeAll(h.controller->rope().native(), 2);
    auto answer = rt::toFuture(std::move(task));
    ASSERT_TRUE(settle(h, [&] { return answer.isDone(); }));
    std::vector<std::pair<int, int>> native;
    for (const auto& r : answer.get()) native.push_back({r.startLine, r.endLine});
    EXPECT_GT(app.size(), count / 10);
    EXPECT_EQ(app, reference) << count;
    EXPECT_EQ(native, reference) << count;
  }
}

}  // namespace
}  // namespace scrivane
