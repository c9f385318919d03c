// The controller's core over the real native rope: loading, reads with the line buffer, the
// modified test, whole-document replacement, the selection setter and the listener rules.
#include "scrivane/errors.h"
#include "tests/scrivane/editor_fixture.h"

using namespace scrivane;

namespace {

// Builds on the shared controller fixture; ropeText() in these tests reads the native rope alone,
// while the controller's own reads add the edits still held in the line buffer.
class CoreTest : public test::ControllerTest {
 protected:
  // Types one unit at the caret as the input side does.
  void type(const QString& units) {
    // Walks UTF-16 units while offsets count characters, so pass only text without surrogate
    // pairs; an emoji would arrive as two halves.
    for (QChar u : units) {
      const int at = c->selection().extentOffset;
      c->handleInsertion(at, QString(u), tk::TextSelection::collapsed(at + 1));
      c->notifyListeners();
    }
  }
};

TEST_F(CoreTest, ANewControllerIsEmpty) {
  EXPECT_EQ(c->length(), 0);
  EXPECT_EQ(c->lineCount(), 1);
  EXPECT_EQ(c->text(), QString());
  EXPECT_FALSE(c->isModified());
  EXPECT_EQ(c->selection().extentOffset, 0);
}

TEST_F(CoreTest, LoadSnapshotsTheDocumentAndReplacesEverything) {
  int notified = 0;
  std::vector<std::tuple<int, int, int>> edits;
  c->addListener([&] { ++notified; });
  c->addEditListener([&](int o, int r, int i) { edits.emplace_back(o, r, i); });
  auto document = documentOf(QStringLiteral("one\ntwo"));
  c->load(*document);
  document->dispose();  // the controller holds its own snapshot
  EXPECT_EQ(c->text(), QStringLiteral("one\ntwo"));
  EXPECT_EQ(c->selection().extentOffset, 7);
  EXPECT_EQ(c->version(), 1);
  EXPECT_EQ(notified, 1);
  // The triple is offset, removed length and inserted length. Nothing is removed because the
  // controller was empty before.
  EXPECT_EQ(edits, (std::vector<std::tuple<int, int, int>>{{0, 0, 7}}));
  // takeChange hands over the pending change and clears it, so the second call finds nothing. A
  // load reports a replaced document and no line edit.
  auto change = c->takeChange();
  EXPECT_TRUE(change.documentReplaced);
  EXPECT_FALSE(change.lineEdit);
  EXPECT_TRUE(c->takeChange().isEmpty());
  EXPECT_FALSE(c->isModified());
}

TEST_F(CoreTest, LoadDropsTheOldDocumentsBufferedEdits) {
  setText(QStringLiteral("old line"));
  caret(3);
  // These units are still in the line buffer when the next document is loaded, with their flush
  // pending.
  type(QStringLiteral("xyz"));
  auto next = documentOf(QStringLiteral("new"));
  c->load(*next);
  next->dispose();
  advance(200);  // the old flush timer must not write into the new rope
  EXPECT_EQ(ropeText(), QStringLiteral("new"));
  EXPECT_EQ(c->text(), QStringLiteral("new"));
  EXPECT_FALSE(c->isModified());
}

TEST_F(CoreTest, TypingAndDeletingBackIsNotAModification) {
  setText(QStringLiteral("abc"));
  caret(1);
  type(QStringLiteral("x"));
  // The modified state follows the content, not the number of edits: "axbc" differs from the
  // loaded text, and after the backspace the text is equal again. It is checked both before and
  // after the flush, since the two answers come from different states of the rope.
  EXPECT_TRUE(c->isModified());
  c->backspace();
  EXPECT_FALSE(c->isModified());  // compared natively, with the buffer spliced in
  advance(150);
  EXPECT_FALSE(c->isModified());
  EXPECT_EQ(ropeText(), QStringLiteral("abc"));
}

TEST_F(CoreTest, ReplaceDocumentIsOneUndoableStep) {
  setText(QStringLiteral("first text"));
  caret(8);
  int notified = 0;
  c->addListener([&] { ++notified; });
  const int version = c->version();
  auto same = documentOf(QStringLiteral("first text"));
  // Equal content is no edit at all: the version stays, no listener is called and no undo step is
  // recorded.
  c->replaceDocument(*same);
  EXPECT_EQ(c->version(), version);
  EXPECT_EQ(notified, 0);
  EXPECT_FALSE(history.canUndo());

  auto other = documentOf(QStringLiteral("two"));
  c->replaceDocument(*other);
  // Both documents are disposed before the undo and the redo, so the recorded step must not depend
  // on the caller's handles.
  other->dispose();
  same->dispose();
  EXPECT_EQ(c->text(), QStringLiteral("two"));
  EXPECT_EQ(c->selection().extentOffset, 3);  // the old extent, clamped
  EXPECT_TRUE(c->isModified());
  // Undo brings back the caret at 8 along with the text, although the replacement had clamped it
  // to 3, and the document counts as unmodified again.
  ASSERT_TRUE(history.undo());
  EXPECT_EQ(c->text(), QStringLiteral("first text"));
  EXPECT_EQ(c->selection().extentOffset, 8);
  EXPECT_FALSE(c->isModified());
  ASSERT_TRUE(history.redo());
  EXPECT_EQ(c->text(), QStringLiteral("two"));
}

TEST_F(CoreTest, AnUnchangedReplacementCountsTheBufferedLine) {
  setText(QStringLiteral("ab"));
  caret(1);
  type(QStringLiteral("x"));
  const int version = c->version();
  // The rope still holds "ab" and only the buffer makes it "axb". A comparison with the rope alone
  // would see a difference and replace the document; the single undo entry is the typing.
  auto same = documentOf(QStringLiteral("axb"));
  c->replaceDocument(*same);
  same->dispose();
  EXPECT_EQ(c->version(), version);
  EXPECT_TRUE(c->bufferHoldsEdits());  // nothing happened, not even a flush
  EXPECT_EQ(history.undoStack().size(), 1u);
}

TEST_F(CoreTest, SelectionIsClampedAndSetOnce) {
  setText(QStringLiteral("abcd"));
  int notified = 0;
  c->addListener([&] { ++notified; });
  // Discards the change left by loading, so that the flag read below can only come from the
  // selection.
  c->takeChange();
  // Each end is clamped on its own: 5 becomes 4 and -3 becomes 0. The base may lie after the
  // extent, so the direction is kept. The two later calls ask for this same selection and must not
  // notify.
  select(5, -3);
  EXPECT_EQ(c->selection().baseOffset, 4);
  EXPECT_EQ(c->selection().extentOffset, 0);
  EXPECT_TRUE(c->takeChange().selectionChanged);
  select(4, 0);
  select(4, 0);
  EXPECT_EQ(notified, 1);
}

TEST_F(CoreTest, ReadsApplyTheLineBuffer) {
  setText(QStringLiteral("alpha\nbeta\ngamma"));
  // Offset 8 is two characters into "beta", which starts at 6.
  caret(8);
  type(QStringLiteral("XY"));
  ASSERT_TRUE(c->bufferHoldsEdits());
  EXPECT_EQ(ropeText(), QStringLiteral("alpha\nbeta\ngamma"));  // not written yet
  EXPECT_EQ(c->length(), 18);
  EXPECT_EQ(c->text(), QStringLiteral("alpha\nbeXYta\ngamma"));
  EXPECT_EQ(c->getLineText(1), QStringLiteral("beXYta"));
  EXPECT_EQ(c->getLineStartOffset(2), 13);
  EXPECT_EQ(c->getLineAtOffset(12), 1);
  EXPECT_EQ(c->getLineAtOffset(13), 2);
  EXPECT_EQ(c->getLinesRange(0, 3), (QList<QString>{"alpha", "beXYta", "gamma"}));
  // This range starts before the buffered line and ends after it, so rope text and buffer text
  // have to be joined; the next one lies wholly inside the typed characters.
  EXPECT_EQ(c->documentSubstring(4, 15), QStringLiteral("a\nbeXYta\nga"));
  EXPECT_EQ(c->documentSubstring(9, 10), QStringLiteral("Y"));
}

// Random edits against a plain string model: every read agrees with the model.
TEST_F(CoreTest, ReadsAgreeWithAModelThroughRandomEdits) {
  QString model = QStringLiteral("key: value\n  nested: [1, 2]\n\nlast line");
  setText(model);
  // A fixed seed makes every run perform the same edits, so the step number in a failure message
  // is enough to reach the failing state again.
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    // The low eight bits are dropped because they repeat with short periods in a generator of this
    // kind. The result is 0 to n - 1, and n must be above zero.
    return int((seed >> 8) % uint32_t(n));
  };
  const QString alphabet = QStringLiteral("ab \t:-x");
  for (int step = 0; step < 400; ++step) {
    const int kind = next(10);
    const int n = int(model.size());
    if (kind < 3) {  // a typed unit (the buffered path; no typing rule applies to the alphabet)
      // The position is drawn from the whole document, so typing keeps jumping between lines while
      // an earlier line may still be buffered.
      const int at = next(n + 1);
      const QString u(alphabet[next(int(alphabet.size()))]);
      c->handleInsertion(at, u, tk::TextSelection::collapsed(at + 1));
      model.insert(at, u);
    } else if (kind < 6) {  // one unit deleted, on the buffered line or elsewhere
      // Skips the checks too, as nothing has changed, and keeps next from dividing by zero.
      if (n == 0) continue;
      const int at = next(n);
      // The unit may be a line break, in which case two lines are joined.
      c->handleDeletion(at, at + 1, tk::TextSelection::collapsed(at));
      model.remove(at, 1);
    } else if (kind < 8) {  // a multi-line replacement
      // b is at most five units after a and is cut off at the end, so pure insertions occur as
      // well.
      const int a = next(n + 1), b = std::min(n, a + next(6));
      c->replaceRange(a, b, QStringLiteral("p\nq"));
      model.replace(a, b - a, QStringLiteral("p\nq"));
    } else if (kind < 9) {
      advance(120);  // lets the buffer flush
    } else {  // a single unit through the rope path
      const int at = next(n + 1);
      c->replaceRange(at, at, QStringLiteral("z"));
      model.insert(at, QStringLiteral("z"));
    }
    ASSERT_EQ(c->length(), model.size()) << step;
    ASSERT_EQ(c->text(), model) << step;
    const QStringList lines = model.split(QLatin1Char('\n'));
    ASSERT_EQ(c->lineCount(), lines.size()) << step;
    ASSERT_EQ(c->getLinesRange(0, int(lines.size())), QList<QString>(lines.begin(), lines.end())) << step;
    int start = 0;
    for (int i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(c->getLineStartOffset(i), start) << step << " line " << i;
      ASSERT_EQ(c->getLineText(i), lines[i]) << step;
      ASSERT_EQ(c->getLineAtOffset(start + int(lines[i].size())), i) << step;
      start += int(lines[i].size()) + 1;
    }
    // a may equal the size, which leaves b equal to a and tests an empty range at the end.
    const int a = next(int(model.size()) + 1), b = a + next(int(model.size()) - a + 1);
    ASSERT_EQ(c->documentSubstring(a, b), model.mid(a, b - a)) << step;
  }
  advance(120);
  // The loop compares reads that include the buffer; this checks that the rope alone agrees once
  // everything is flushed.
  EXPECT_EQ(ropeText(), model);
}

// The same with characters outside the Basic Multilingual Plane: offsets count characters.
TEST_F(CoreTest, CharacterOffsetsHoldWithSurrogatePairs) {
  const QString emoji = QString::fromUtf16(u"\U0001F600");
  // One entry for each character, so an index into the vector is an offset in the controller. The
  // eight entries take ten UTF-16 units, and a mix-up of the two counts shows at once.
  std::vector<QString> model{"a", emoji, "\n", "b", QString::fromUtf16(u"\u4E2D"), emoji, "\n", "c"};
  auto joined = [&] {
    QString out;
    for (auto& ch : model) out += ch;
    return out;
  };
  setText(joined());
  uint32_t seed = 99;
  auto next = [&](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  const std::vector<QString> alphabet{"x", emoji, QString::fromUtf16(u"\U0001F680"), "\n", " "};
  for (int step = 0; step < 300; ++step) {
    const int n = int(model.size());
    const int kind = next(6);
    if (kind < 3) {
      const int at = next(n + 1);
      const QString ch = alphabet[size_t(next(int(alphabet.size())))];
      // Line breaks go in as a replacement; the other characters take the typing path and can stay
      // buffered.
      if (ch == "\n") c->replaceRange(at, at, ch);
      else c->handleInsertion(at, ch, tk::TextSelection::collapsed(at + 1));
      model.insert(model.begin() + at, ch);
    } else if (kind < 5 && n > 0) {
      // With an empty model this branch is not taken and the step only advances the clock, so next
      // is not called with zero.
      const int at = next(n);
      c->handleDeletion(at, at + 1, tk::TextSelection::collapsed(at));
      model.erase(model.begin() + at);
    } else {
      advance(120);
    }
    ASSERT_EQ(c->length(), int(model.size())) << step;
    ASSERT_EQ(c->text(), joined()) << step;
    const int a = next(int(model.size()) + 1), b = a + next(int(model.size()) - a + 1);
    QString part;
    for (int i = a; i < b; ++i) part += model[size_t(i)];
    ASSERT_EQ(c->documentSubstring(a, b), part) << step;
    int start = 0;
    for (int line = 0; line < c->lineCount(); ++line) {
      ASSERT_EQ(c->getLineStartOffset(line), start) << step;
      while (start < int(model.size()) && model[size_t(start)] != "\n") ++start;
      // Here start is on the line break, or at the document's end for the last line; both belong
      // to the current line. The increment then passes the break.
      ASSERT_EQ(c->getLineAtOffset(start), line) << step;
      ++start;
    }
  }
  advance(120);
  EXPECT_EQ(ropeText(), joined());
}

TEST_F(CoreTest, LargeReadsGoThroughSnapshotsAndWorkers) {
  QString big(131072, 'm');
  // The break keeps the edited line at 50 characters in an otherwise very long document.
  big[50] = '\n';
  setText(big);
  caret(10);
  c->handleInsertion(10, QStringLiteral("#"), tk::TextSelection::collapsed(11));
  ASSERT_TRUE(c->bufferHoldsEdits());
  const QByteArray bytes = await(c->readBytes());
  EXPECT_EQ(bytes.size(), 131073);
  EXPECT_EQ(bytes.at(10), '#');
  EXPECT_FALSE(c->bufferHoldsEdits());  // flushed before the snapshot
  const QString text = await(c->readText());
  EXPECT_EQ(text.size(), 131073);
  EXPECT_EQ(text.at(10), QLatin1Char('#'));
  // The text read itself takes the buffered edit, and wide characters come back whole.
  caret(11);
  // The read of the bytes has emptied the buffer, so a fresh edit is needed to show that readText
  // flushes by itself. The caret moves by one character, from 11 to 12, although the string grows
  // by two units.
  c->handleInsertion(11, QStringLiteral("\U0001F600"), tk::TextSelection::collapsed(12));
  ASSERT_TRUE(c->bufferHoldsEdits());
  const QString wide = await(c->readText());
  EXPECT_FALSE(c->bufferHoldsEdits());
  EXPECT_EQ(wide, big.left(10) + QStringLiteral("#\U0001F600") + big.mid(10));
}

TEST_F(CoreTest, ListenerRulesAndDisposal) {
  int calls = 0;
  const int token = c->addListener([&] { ++calls; });
  int inner = 0;
  // The listener list is locked while listeners are being called: adding one throws, and the
  // rejected listener is not called later, so inner stays 0.
  c->addListener([&] { EXPECT_THROW(c->addListener([&] { ++inner; }), ks::StateError); });
  c->notifyListeners();
  EXPECT_EQ(calls, 1);
  c->removeListener(token);
  // Edit listeners may change their list while called.
  int edits = 0;
  int self = 0;
  // The id is captured by reference because it is known only after addEditListener returns. The
  // listener removes itself during the first edit, so the second one does not reach it.
  self = c->addEditListener([&](int, int, int) {
    ++edits;
    c->removeEditListener(self);
  });
  c->replaceRange(0, 0, QStringLiteral("ab"));
  c->replaceRange(0, 0, QStringLiteral("cd"));
  EXPECT_EQ(edits, 1);
  c->dispose();
  // Notifying after disposal must be harmless, as a late caller may still do it.
  c->notifyListeners();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(inner, 0);
}

TEST_F(CoreTest, DocumentLinesArePagedAndReadOnly) {
  QStringList lines;
  for (int i = 0; i < 600; ++i) lines << QStringLiteral("line %1").arg(i);
  setText(lines.join('\n'));
  DocumentLines view(*c);
  EXPECT_EQ(view.size(), 600);
  EXPECT_EQ(view.at(5), QStringLiteral("line 5"));
  // A page is fetched once: a later edit on it is not seen, one on an unread page is.
  c->replaceRange(c->getLineStartOffset(6), c->getLineStartOffset(6), QStringLiteral("X"));
  // The offset is looked up again after the first insertion, so it already includes the added
  // character.
  c->replaceRange(c->getLineStartOffset(300), c->getLineStartOffset(300), QStringLiteral("Y"));
  EXPECT_EQ(view.at(6), QStringLiteral("line 6"));
  EXPECT_EQ(view.at(300), QStringLiteral("Yline 300"));
  EXPECT_EQ(view.at(599), QStringLiteral("line 599"));
  // Valid indexes run from 0 to 599; the size itself and negative values throw.
  EXPECT_THROW(view.at(600), RangeError);
  EXPECT_THROW(view.at(-1), RangeError);
  try {
    view.set(0, QStringLiteral("no"));
  } catch (const UnsupportedError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("The lines are read-only"));
  }
  EXPECT_THROW(view.setSize(3), UnsupportedError);
}

}  // namespace
