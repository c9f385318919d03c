// Typing rules and editing commands: tables of text, selection and the result, and the
// clipboard commands over a fake clipboard.
#include "platform/toolkit/services/clipboard.h"
#include "scrivane/clipboard.h"
#include "tests/scrivane/editor_fixture.h"
#include <QJsonDocument>
#include <QJsonObject>

using namespace scrivane;

namespace {

// A document with "|" marking the caret, or "[" and "]" a forward selection.
struct Marked {
  QString text;
  int base = 0, extent = 0;
};
// Offsets refer to the text without marks, so the opening bracket is removed before the closing
// one is looked up: a[bc]d gives base 1 and extent 3. The input must hold a caret mark or both
// brackets; with a caret mark, brackets are plain text.
Marked parse(QString marked) {
  Marked m;
  const int caret = int(marked.indexOf('|'));
  if (caret >= 0) {
    marked.remove(caret, 1);
    m.base = m.extent = caret;
  } else {
    m.base = int(marked.indexOf('['));
    marked.remove(m.base, 1);
    m.extent = int(marked.indexOf(']'));
    marked.remove(m.extent, 1);
  }
  m.text = marked;
  return m;
}
QString show(const QString& text, const tk::TextSelection& s) {
  QString out = text;
  if (s.isCollapsed()) return out.insert(s.extentOffset, '|');
  // The end mark goes in first, as inserting the start mark would shift the end offset. A backward
  // selection prints like a forward one.
  out.insert(s.end(), ']');
  return out.insert(s.start(), '[');
}

class EditingTest : public test::ControllerTest {
 protected:
  void setMarked(const QString& marked) {
    const Marked m = parse(marked);
    setText(m.text);
    c->setSelection(tk::TextSelection::range(m.base, m.extent));
  }
  QString marked() { return show(c->text(), c->selection()); }
  void typeAtCaret(const QString& unit) {
    const int at = c->selection().extentOffset;
    c->handleInsertion(at, unit, tk::TextSelection::collapsed(at + int(unit.size())));
    c->notifyListeners();
  }
};

TEST_F(EditingTest, TypingRules) {
  // With an indent of two spaces, a break typed after a key and colon at indent 2 gives indent 4;
  // inside a bracket pair it also puts the closer on its own line at the opener's indent.
  c->useSpaces = true;
  c->tabSize = 2;
  struct Case {
    const char* before;
    const char* typed;
    // A closer that already follows the caret is stepped over: (|) gives ()|, but x|y gives x)|y.
    // A quote is paired after a space and left single after a letter.
    const char* after;
  } cases[] = {
      {"|", "(", "(|)"},
      {"(|)", ")", "()|"},
      {"x|y", ")", "x)|y"},
      {"a|", "'", "a'|"},
      {"a |", "'", "a '|'"},
      {"|", "\"", "\"|\""},
      {"|x", "[", "[|]x"},
      {"  key:|", "\n", "  key:\n    |"},
      {"  key:  |", "\n", "  key:  \n    |"},
      {"{|}", "\n", "{\n  |\n}"},
      {"  [|]", "\n", "  [\n    |\n  ]"},
      {"  [|\n\n  ]", "\n", "  [\n    |\n  \n\n  ]"},
      {"  plain|", "\n", "  plain\n  |"},
      // The patterns' \s is a script engine's: a next-line control is no indent and ends no opener.
      {"\u0085x|", "\n", "\u0085x\n|"},
      {"  key:\u0085|", "\n", "  key:\u0085\n  |"},
      {"  key:\uFEFF|", "\n", "  key:\uFEFF\n    |"},
      {"a|", "b", "ab|"},
  };
  for (const auto& k : cases) {
    setMarked(QString::fromUtf8(k.before));
    typeAtCaret(QString::fromUtf8(k.typed));
    EXPECT_EQ(marked(), QString::fromUtf8(k.after)) << k.before << " + " << k.typed;
  }
}

TEST_F(EditingTest, Commands) {
  using Run = void (ScrivaneController::*)();
  struct Case {
    const char* before;
    Run command;
    // At a line start a backward word delete takes just the break, while a forward one from a line
    // end takes the break, the indent and the next word: ab, a break, two spaces and cd ef become
    // ab ef.
    const char* after;
    bool spaces = true;
    int tab = 2;
  } cases[] = {
      {"|ab", &ScrivaneController::backspace, "|ab"},
      {"ab|", &ScrivaneController::deleteForward, "ab|"},
      {"|ab", &ScrivaneController::deleteForward, "|b"},
      {"a[bc]d", &ScrivaneController::backspace, "a|d"},
      {"ab\n|cd", &ScrivaneController::deleteWordBackward, "ab|cd"},
      {"x foo   |", &ScrivaneController::deleteWordBackward, "x |"},
      {"a.b|", &ScrivaneController::deleteWordBackward, "a.|"},
      {"a  |", &ScrivaneController::deleteWordBackward, "|"},
      {"a\u0085|", &ScrivaneController::deleteWordBackward, "a|"},
      {"a\u3000|", &ScrivaneController::deleteWordBackward, "|"},
      {"ab|\n  cd ef", &ScrivaneController::deleteWordForward, "ab| ef"},
      {"|foo bar", &ScrivaneController::deleteWordForward, "| bar"},
      {"a|  \n  ", &ScrivaneController::deleteWordForward, "a|"},
      {"ab\ncd|", &ScrivaneController::deleteToLineStart, "ab\n|"},
      {"ab\n|cd", &ScrivaneController::deleteToLineStart, "ab|cd"},
      {" |x", &ScrivaneController::unindent, "|x"},
      {"     x|", &ScrivaneController::unindent, "x|", false, 1},
      {"[  a\n  b]", &ScrivaneController::unindent, "[a\nb]"},
      {"|a", &ScrivaneController::indent, "  |a"},
      {"[a\nb]", &ScrivaneController::indent, "  [a\n  b]"},
      {"[a\nb]", &ScrivaneController::indent, "\t[a\n\tb]", false, 1},
      {"a|b\ncd", &ScrivaneController::duplicateLine, "ab\n|ab\ncd"},
      {"[ab]c", &ScrivaneController::duplicateLine, "abab|c"},
      {"a|\nb", &ScrivaneController::moveLineUp, "a|\nb"},
      {"a\nb\nc|", &ScrivaneController::moveLineUp, "a\nc|\nb"},
      {"a\n[b\nc]\nd", &ScrivaneController::moveLineUp, "[b\nc]\na\nd"},
      {"a\nb|", &ScrivaneController::moveLineDown, "a\nb|"},
      {"|a\nb\nc", &ScrivaneController::moveLineDown, "b\n|a\nc"},
  };
  for (const auto& k : cases) {
    // Set again for every row, since the controller is shared and a row with other options would
    // otherwise change the rows after it.
    c->useSpaces = k.spaces;
    c->tabSize = k.tab;
    setMarked(QString::fromUtf8(k.before));
    (c.get()->*k.command)();
    EXPECT_EQ(marked(), QString::fromUtf8(k.after)) << k.before;
  }
}

TEST_F(EditingTest, ReadOnlyStopsCommandsButNotReplacement) {
  setMarked(QStringLiteral("ab|"));
  c->readOnly = true;
  c->backspace();
  c->insertAtCurrentCursor(QStringLiteral("x"));
  c->indent();
  c->moveLineUp();
  EXPECT_EQ(marked(), QStringLiteral("ab|"));
  // The flag binds the editing commands above; replaceRange and replaceText still change the text.
  c->replaceRange(0, 1, QStringLiteral("Z"));
  c->replaceText(QStringLiteral("Zb!"));
  EXPECT_EQ(c->text(), QStringLiteral("Zb!"));
}

TEST_F(EditingTest, ReplaceTextTouchesOnlyTheChangedSpan) {
  setText(QStringLiteral("name: one\nport: 1"));
  history.clear();
  // The CR LF is folded before the texts are compared; a CR counted as a change would stretch the
  // step past the word. What remains is one at offset 6 against two, with equal text on both
  // sides.
  c->replaceText(QStringLiteral("name: two\r\nport: 1"));
  EXPECT_EQ(c->text(), QStringLiteral("name: two\nport: 1"));
  ASSERT_EQ(history.undoStack().size(), 1u);
  auto& op = static_cast<const ReplaceOperation&>(*history.undoStack().back());
  EXPECT_EQ(op.offset, 6);
  EXPECT_EQ(op.deletedText, QStringLiteral("one"));
  EXPECT_EQ(op.insertedText, QStringLiteral("two"));
}

TEST_F(EditingTest, OutOfRangeInputIsClampedOrIgnored) {
  setMarked(QStringLiteral("ab|"));
  c->replaceRange(-5, 99, QStringLiteral("new"));
  EXPECT_EQ(c->text(), QStringLiteral("new"));
  // Typed input beyond the three units is dropped whole, unlike the clamped range above, so x is
  // not appended and no part of new is removed.
  c->handleInsertion(99, QStringLiteral("x"), tk::TextSelection::collapsed(100));
  c->handleDeletion(2, 9, tk::TextSelection::collapsed(2));
  EXPECT_EQ(c->text(), QStringLiteral("new"));
}

class ClipboardCommandsTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    fake = std::make_shared<tk::FakeClipboard>();
    tk::Clipboard::install(fake);
    // Answers the clipboard messages from the same fake, so both write paths can be checked
    // through its contents.
    setClipboardChannel([this](QByteArray message) -> QCoro::Task<std::optional<QByteArray>> {
      const QJsonObject call = QJsonDocument::fromJson(message).object();
      // The reply comes a loop turn later, which leaves a long cut pending so that a test can act
      // in between.
      co_await rt::nextTurn();
      if (call.value("method") == QStringLiteral("Clipboard.setData")) {
        fake->contents = call.value("args").toObject().value("text").toString();
        co_return encodeClipboardSuccess(QJsonValue());
      }
      if (!fake->contents) co_return encodeClipboardSuccess(QJsonValue());
      co_return encodeClipboardSuccess(QJsonObject{{"text", *fake->contents}});
    });
  }
  void TearDown() override {
    // The channel captures this fixture and both hooks would outlive the test, so they are removed
    // before the controller and the fixture go.
    setClipboardChannel({});
    tk::Clipboard::install(nullptr);
    EditingTest::TearDown();
  }
  std::shared_ptr<tk::FakeClipboard> fake;
};

TEST_F(ClipboardCommandsTest, CutOfTheLastLineTakesTheBreakBefore) {
  setMarked(QStringLiteral("a\nb\nc|"));
  await(c->cut());
  EXPECT_EQ(fake->contents, std::optional<QString>(QStringLiteral("c\n")));
  // The last line has no break after it, so the one before it is deleted, yet the clipboard still
  // gets c with a break behind. The caret lands at the start of the new last line.
  EXPECT_EQ(marked(), QStringLiteral("a\n|b"));
  setMarked(QStringLiteral("a|\nb"));
  await(c->cut());
  EXPECT_EQ(marked(), QStringLiteral("|b"));
  setMarked(QStringLiteral("o|nly"));
  await(c->cut());
  EXPECT_EQ(marked(), QStringLiteral("|"));
  setMarked(QStringLiteral("x[yz]w"));
  await(c->cut());
  EXPECT_EQ(marked(), QStringLiteral("x|w"));
  EXPECT_EQ(fake->contents, std::optional<QString>(QStringLiteral("yz")));
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(c->text(), QStringLiteral("xyzw"));
}

TEST_F(ClipboardCommandsTest, AWholeLineCopyPastesAboveTheCaretLine) {
  setMarked(QStringLiteral("a\nb|c"));
  await(c->copy());
  EXPECT_EQ(fake->contents, std::optional<QString>(QStringLiteral("bc\n")));
  await(c->paste());
  // The copied line goes in above with its own break and the caret keeps its column. The text set
  // below is no line copy, so it goes in at the caret, with CR LF folded.
  EXPECT_EQ(marked(), QStringLiteral("a\nbc\nb|c"));
  fake->contents = QStringLiteral("x\r\ny");  // someone else's copy
  await(c->paste());
  EXPECT_EQ(marked(), QStringLiteral("a\nbc\nbx\ny|c"));
}

TEST_F(ClipboardCommandsTest, AFailedWriteLeavesTheTextAndTellsTheHost) {
  int failures = 0;
  c->onClipboardWriteFailed = [&] { ++failures; };
  setMarked(QStringLiteral("[abc]"));
  fake->failNext = true;
  // The deletion depends on the write succeeding, so a failed cut keeps its text.
  await(c->cut());
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(c->text(), QStringLiteral("abc"));
}

TEST_F(ClipboardCommandsTest, ACutWhoseSelectionMovedMeanwhileOnlyCopies) {
  const QString big(70000, 'q');
  setText(big + QStringLiteral("\ntail"));
  c->setSelection(tk::TextSelection::range(0, 70000));
  auto cutting = rt::toFuture(c->cut());  // the long path waits for the channel
  EXPECT_FALSE(cutting.isDone());
  // Moves the selection while the write is pending. The cut must then not delete by offsets the
  // selection has left: all 70000 + 1 + 4 units remain.
  caret(3);
  EXPECT_TRUE(settle([&] { return cutting.isDone(); }));
  EXPECT_EQ(c->length(), 70005);
  EXPECT_EQ(fake->contents->size(), 70000);
}

TEST_F(ClipboardCommandsTest, ACutOutlivedByItsControllerTouchesNothing) {
  setText(QString(70000, 'q'));
  c->setSelection(tk::TextSelection::range(0, 70000));
  auto cutting = rt::toFuture(c->cut());
  // The object lives on until TearDown, which calls dispose a second time, so dispose has to bear
  // repetition. The pending write still finishes, and without an error.
  c->dispose();
  EXPECT_TRUE(settle([&] { return cutting.isDone(); }));
  EXPECT_FALSE(cutting.hasError());
  EXPECT_EQ(fake->contents->size(), 70000);
}

TEST_F(ClipboardCommandsTest, PasteIntoAReadOnlyEditorDoesNothing) {
  setMarked(QStringLiteral("ab|"));
  fake->contents = QStringLiteral("zz");
  c->readOnly = true;
  await(c->paste());
  EXPECT_EQ(c->text(), QStringLiteral("ab"));
}

}  // namespace
