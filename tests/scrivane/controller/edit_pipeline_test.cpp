// The edit pipeline: the one-line buffer and its flush, line edits for the renderer, the line
// edit log, and the undo steps that typing records through the controller.
#include "tests/scrivane/editor_fixture.h"

using namespace scrivane;

namespace {

class PipelineTest : public test::ControllerTest {
 protected:
  // Without a gap the virtual clock stands still between units, so no pause can flush the buffer
  // or split an undo step.
  void type(const QString& units, rt::Millis gap = 0) {
    for (QChar u : units) {
      const int at = c->selection().extentOffset;
      c->handleInsertion(at, QString(u), tk::TextSelection::collapsed(at + 1));
      c->notifyListeners();
      if (gap) advance(gap);
    }
  }
  QStringList undoTexts() {
    QStringList out;
    while (history.undo()) out << c->text();
    return out;
  }
};

TEST_F(PipelineTest, OneLineTypingFlushesOnceAfterAPause) {
  setText(QStringLiteral("a\nb\nc"));
  caret(2);
  // Drains what loading and placing the caret recorded, so the next take reports the typing alone.
  c->takeChange();
  int notified = 0;
  c->addListener([&] { ++notified; });
  type(QStringLiteral("xyz"));
  EXPECT_EQ(ropeText(), QStringLiteral("a\nb\nc"));
  auto typing = c->takeChange();
  EXPECT_TRUE(typing.lineTextChanged);
  EXPECT_FALSE(typing.lineEdit);
  // 99 ms after the last unit the buffer still holds xyz; by 101 ms it has been written to the
  // rope.
  advance(99);
  EXPECT_TRUE(c->bufferHoldsEdits());
  advance(2);
  EXPECT_FALSE(c->bufferHoldsEdits());
  EXPECT_EQ(ropeText(), QStringLiteral("a\nxyzb\nc"));
  EXPECT_EQ(notified, 4);  // three typed units and the flush
  EXPECT_EQ(c->takeChange().lineEdit, (LineEdit{0, 1, 0}));
}

TEST_F(PipelineTest, MovingToAnotherLineFlushesFirst) {
  setText(QStringLiteral("one\ntwo"));
  caret(1);
  type(QStringLiteral("A"));
  c->handleInsertion(6, QStringLiteral("B"), tk::TextSelection::collapsed(7));
  EXPECT_EQ(c->text(), QStringLiteral("oAne\ntBwo"));
  EXPECT_EQ(c->bufferedLine(), std::optional<int>(1));
  EXPECT_EQ(ropeText(), QStringLiteral("oAne\ntwo"));
}

TEST_F(PipelineTest, LineEditsOfRopeEditsCompose) {
  setText(QStringLiteral("l0\nl1\nl2\nl3"));
  c->takeChange();
  struct Case {
    const char* name;
    std::function<void()> edit;
    LineEdit expected;
  } cases[] = {
      {"two lines into one", [&] { c->replaceRange(3, 9, QStringLiteral("X")); }, LineEdit{0, 1, 2}},
      {"a break inserted", [&] { c->replaceRange(0, 0, QStringLiteral("\n")); }, LineEdit{1, 0, 0}},
      {"inside one line", [&] { c->replaceRange(1, 2, QStringLiteral("zz")); }, LineEdit{0, 1, 0}},
  };
  for (auto& k : cases) {
    k.edit();
    EXPECT_EQ(c->takeChange().lineEdit, k.expected) << k.name;
  }
  // Two edits between takes merge into one.
  c->replaceRange(0, 0, QStringLiteral("a\nb\n"));  // lines 0..0 -> 0..2
  c->replaceRange(c->getLineStartOffset(4), c->length(), QString());
  // (2, 0, 0) then (0, 4, 0): old lines 0..2 became new lines 0..4.
  EXPECT_EQ(c->takeChange().lineEdit, (LineEdit{4, 0, 2}));
}

TEST_F(PipelineTest, TheLogKeeps256EntriesAndItsFloor) {
  setText(QStringLiteral("x"));
  const int v0 = c->version();
  for (int i = 0; i < 256; ++i) c->replaceRange(0, 0, QStringLiteral("\n"));
  EXPECT_EQ(c->linesEditedBetween(v0, c->version()), (LineEdit{256, 0, 0}));
  c->replaceRange(0, 0, QStringLiteral("\n"));  // the 257th
  // The oldest entry has fallen out, so a span from v0 can no longer be composed and gives
  // nothing, while one starting a version later still has its 256 entries.
  EXPECT_FALSE(c->linesEditedBetween(v0, c->version()));
  EXPECT_EQ(c->linesEditedBetween(v0 + 1, c->version()), (LineEdit{256, 0, 0}));
  EXPECT_FALSE(c->linesEditedBetween(c->version(), c->version()));
}

TEST_F(PipelineTest, TypingMakesWordSizedUndoSteps) {
  setText(QString());
  type(QStringLiteral("foo bar"), 100);
  EXPECT_EQ(history.undoStack().size(), 3u);
  // The space is a step of its own between foo and bar; the 100 ms gaps are too short to split a
  // word.
  EXPECT_EQ(undoTexts(), (QStringList{"foo ", "foo", ""}));
  EXPECT_FALSE(history.undo());
}

TEST_F(PipelineTest, PausesAndLineBreaksSplitSteps) {
  setText(QString());
  type(QStringLiteral("a"));
  advance(600);
  type(QStringLiteral("b"));
  EXPECT_EQ(history.undoStack().size(), 2u);
  c->replaceRange(2, 2, QStringLiteral("\n"));
  type(QStringLiteral("c"));
  // a, b, the break and c each stand alone: 600 ms parted the first two, and typing does not join
  // the step that inserted a break.
  EXPECT_EQ(history.undoStack().size(), 4u);
}

TEST_F(PipelineTest, BackspacesMergeInDocumentOrderAndUndoRestoresTheCaret) {
  setText(QStringLiteral("hello world"));
  caret(11);
  for (int i = 0; i < 5; ++i) c->backspace();
  EXPECT_EQ(c->text(), QStringLiteral("hello "));
  ASSERT_EQ(history.undoStack().size(), 1u);
  // The units go from the end as d, l, r, o, w, and each is put in front of those before it, so
  // the merged step reads world.
  EXPECT_EQ(static_cast<const DeleteOperation&>(*history.undoStack().back()).text, QStringLiteral("world"));
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(c->text(), QStringLiteral("hello world"));
  EXPECT_EQ(c->selection().extentOffset, 11);
  EXPECT_TRUE(c->takeChange().selectionChanged);
  type(QStringLiteral("!"));
  EXPECT_FALSE(history.canRedo());
}

TEST_F(PipelineTest, EditListenersSeeEveryContentChange) {
  setText(QStringLiteral("abc\ndef"));
  std::vector<std::tuple<int, int, int>> seen;
  c->addEditListener([&](int o, int r, int i) { seen.emplace_back(o, r, i); });
  caret(1);
  type(QStringLiteral("X"));
  c->replaceRange(0, 5, QStringLiteral("12"));
  c->backspace();
  // Triples are offset, units removed, units inserted. The replacement leaves the caret at 2, so
  // the backspace takes the unit at 1.
  EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int>>{{1, 0, 1}, {0, 5, 2}, {1, 1, 0}}));
}

}  // namespace
