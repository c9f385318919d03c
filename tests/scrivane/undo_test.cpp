// The undo history alone: merging of typing and deleting, groups, the size limit, the link
// rule and failing applies.
#include "scrivane/rope.h"
#include "scrivane/undo.h"
#include "tests/scrivane/editor_fixture.h"

using namespace scrivane;

namespace {

// Records hand-made edits with chosen times in an UndoRedoController, then checks the steps on its
// stacks and what reaches the linked apply callback. Undo hands the callback the inverse of the
// newest step, and redo hands over the step again. The callbacks here record, throw or do nothing,
// so no text is edited. The final test uses real ropes, to check that clearing the history
// disposes them.
tk::TextSelection at(int o) { return tk::TextSelection::collapsed(o); }

std::shared_ptr<InsertOperation> typed(int offset, const QString& text, rt::Millis when) {
  return std::make_shared<InsertOperation>(offset, text, int(text.size()), at(offset), at(offset + int(text.size())), when);
}
// The caret goes from the end of the text to its start, as with a backspace; the forward deletes
// below are built the same way and differ only in their offsets.
std::shared_ptr<DeleteOperation> deleted(int offset, const QString& text, rt::Millis when) {
  return std::make_shared<DeleteOperation>(offset, text, int(text.size()), at(offset + int(text.size())), at(offset), when);
}

// A history whose applies are recorded as descriptions.
struct Recorder {
  UndoRedoController history;
  std::vector<QString> applied;
  // The lambda captures `this`, so a copied Recorder would still write into the original's list.
  // The pointer is kept as a member because releasing the link takes the same one again.
  ApplyEditCallback apply = std::make_shared<const ApplyEditFunction>([this](const EditOperation& op) {
    if (auto* i = dynamic_cast<const InsertOperation*>(&op)) applied.push_back(QStringLiteral("+") + i->text);
    else if (auto* d = dynamic_cast<const DeleteOperation*>(&op)) applied.push_back(QStringLiteral("-") + d->text);
    else applied.push_back(op.describe());
  });
  Recorder() { history.setApplyEditCallback(apply, {}); }
};

TEST(UndoHistory, MergesTypingByTimeAdjacencyAndBlanks) {
  // `steps` is the size of the undo stack after all the edits. Touching edits join up to and
  // including 500 ms apart, but a blank or a line break splits typing: "ab", " ", "cd" makes three
  // steps. Backspaces touch when each ends where the last began, forward deletes when the offset
  // stays the same.
  struct Case {
    const char* name;
    std::vector<EditOperationPtr> ops;
    size_t steps;
  } cases[] = {
      {"a word typed quickly", {typed(0, "a", 0), typed(1, "b", 100), typed(2, "c", 200)}, 1},
      {"word, space, word", {typed(0, "ab", 0), typed(2, " ", 100), typed(3, "cd", 200)}, 3},
      {"600 ms apart", {typed(0, "a", 0), typed(1, "b", 600)}, 2},
      {"exactly 500 ms", {typed(0, "a", 0), typed(1, "b", 500)}, 1},
      {"not adjacent", {typed(0, "a", 0), typed(5, "b", 10)}, 2},
      {"a line break", {typed(0, "a", 0), typed(1, "\n", 10), typed(2, "b", 20)}, 3},
      {"backspaces", {deleted(4, "e", 0), deleted(3, "d", 50), deleted(2, "c", 100)}, 1},
      {"forward deletes", {deleted(2, "c", 0), deleted(2, "d", 50)}, 1},
      {"insert then delete", {typed(0, "a", 0), deleted(0, "a", 10)}, 2},
  };
  for (auto& c : cases) {
    UndoRedoController h;
    for (auto& op : c.ops) h.recordEdit(op);
    EXPECT_EQ(h.undoStack().size(), c.steps) << c.name;
  }
  UndoRedoController h;
  // Deletes "e" at 4 first and "a" at 0 last, 10 ms apart. Each merge has to put the new text in
  // front, and the selection before stays that of the first delete, 5.
  for (int i = 4; i >= 0; --i) h.recordEdit(deleted(i, QString(QChar('a' + i)), 10 * (4 - i)));
  ASSERT_EQ(h.undoStack().size(), 1u);
  auto& merged = static_cast<const DeleteOperation&>(*h.undoStack().back());
  EXPECT_EQ(merged.text, QStringLiteral("abcde"));  // in document order
  EXPECT_EQ(merged.offset, 0);
  EXPECT_EQ(merged.length, 5);
  EXPECT_EQ(merged.selectionBefore.extentOffset, 5);
}

TEST(UndoHistory, UndoRedoAndANewEditClearingRedo) {
  Recorder r;
  r.history.recordEdit(typed(0, "ab", 0));
  r.history.recordEdit(typed(2, "\n", 1000));
  EXPECT_TRUE(r.history.undo());
  EXPECT_EQ(r.applied.back(), QStringLiteral("-\n"));  // the inverse
  EXPECT_TRUE(r.history.canRedo());
  EXPECT_TRUE(r.history.redo());
  EXPECT_EQ(r.applied.back(), QStringLiteral("+\n"));
  EXPECT_TRUE(r.history.undo());
  r.history.recordEdit(typed(2, "x", 5000));
  EXPECT_FALSE(r.history.canRedo());
  EXPECT_FALSE(UndoRedoController().undo());  // nothing linked, nothing to do
}

TEST(UndoHistory, CompoundGroupsSurviveTheSizeLimit) {
  Recorder r;
  // Line breaks never merge here, so every edit is a step of its own.
  for (int i = 0; i < 995; ++i) r.history.recordEdit(typed(i * 10, "\n", i * 1000));
  auto group = r.history.beginCompoundOperation();
  for (int i = 0; i < 10; ++i) r.history.recordEdit(typed(i, "\n", 0));
  // 995 steps and 10 more pass the limit of 1000 by 5, and the oldest 5 go. The group's first step
  // has thereby moved from index 995 to 990.
  EXPECT_EQ(r.history.undoStack().size(), 1000u);
  EXPECT_EQ(r.history.droppedCount(), 5);
  // Folds the last 10 steps into one, leaving 990 + 1 = 991. The second end() must change nothing,
  // or it would fold again.
  group->end();
  group->end();
  ASSERT_EQ(r.history.undoStack().size(), 991u);
  auto* compound = dynamic_cast<const CompoundOperation*>(r.history.undoStack().back().get());
  ASSERT_TRUE(compound);
  EXPECT_EQ(compound->describe(), QStringLiteral("Compound(10 operations)"));
  EXPECT_TRUE(r.history.undo());
  EXPECT_EQ(r.applied.back(), QStringLiteral("Compound(10 operations)"));

  // The undo above took the compound off the stack, so the newest step is a plain line break.
  // Resuming it makes the next edit join it in a compound; an empty history gives null.
  auto resumed = r.history.resumeLast();
  ASSERT_TRUE(resumed);
  r.history.recordEdit(typed(0, "y", 0));
  resumed->end();
  EXPECT_TRUE(dynamic_cast<const CompoundOperation*>(r.history.undoStack().back().get()));
  EXPECT_FALSE(UndoRedoController().resumeLast());
}

TEST(UndoHistory, AFailingApplyLosesItsStep) {
  for (bool undoing : {true, false}) {
    SCOPED_TRACE(undoing);
    UndoRedoController h;
    bool fail = false;
    auto apply = std::make_shared<const ApplyEditFunction>([&](const EditOperation&) {
      if (fail) throw ks::StateError(QStringLiteral("rope gone"));
    });
    h.setApplyEditCallback(apply, {});
    h.recordEdit(typed(0, "a", 0));
    h.recordEdit(typed(1, "\n", 600));
    // For the redo round the line break is undone first, so both rounds fail on that same step and
    // end with one step left.
    if (!undoing) {
      ASSERT_TRUE(h.undo());
    }
    fail = true;
    EXPECT_THROW(undoing ? h.undo() : h.redo(), ks::StateError);
    // The flag has to be cleared on the way out of a throw as well, and the undo further down must
    // work again.
    EXPECT_FALSE(h.isApplying());
    // The failed step is on neither stack; the one before it is still there.
    EXPECT_EQ(h.undoStack().size(), 1u);
    EXPECT_FALSE(h.canRedo());
    fail = false;
    EXPECT_TRUE(h.undo());
    EXPECT_FALSE(h.canUndo());
  }
}

TEST(UndoHistory, KindsThatDoNotMergeGiveThemselves) {
  // Touches the others at offset 1 and has the same time, so neither distance nor delay can be
  // what prevents the merge.
  const EditOperationPtr later = typed(1, "b", 0);
  const EditOperationPtr kinds[] = {
      std::make_shared<ReplaceOperation>(0, QStringLiteral("a"), QStringLiteral("b"), 1, 1, at(0), at(1), 0),
      std::make_shared<CompoundOperation>(std::vector<EditOperationPtr>{typed(0, "a", 0)}, at(0), at(1), 0),
  };
  for (const auto& op : kinds) {
    SCOPED_TRACE(op->describe().toStdString());
    EXPECT_FALSE(op->canMergeWith(*later));
    EXPECT_EQ(op->mergeWith(*later), op);
  }
}

TEST(UndoHistory, OnlyTheLinkedCallbackUnlinks) {
  Recorder r;
  auto stranger = std::make_shared<const ApplyEditFunction>([](const EditOperation&) {});
  r.history.recordEdit(typed(0, "a", 0));
  // Releasing a callback that is not the linked one leaves the link alone, so the undo still runs.
  // Once the linked one is released, redo returns false although a step is waiting.
  r.history.releaseApplyEditCallback(stranger);
  EXPECT_TRUE(r.history.undo());
  r.history.releaseApplyEditCallback(r.apply);
  EXPECT_FALSE(r.history.redo());
}

class UndoRopeTest : public test::NativeTest {};

TEST_F(UndoRopeTest, DiscardedDocumentStepsReleaseTheirRopes) {
  UndoRedoController h;
  std::shared_ptr<Rope> before(Rope::create(QStringLiteral("a")));
  std::shared_ptr<Rope> after(Rope::create(QStringLiteral("b")));
  h.recordEdit(std::make_shared<DocumentOperation>(before, after, at(0), at(0)));
  auto inverse = h.undoStack().back()->inverse();
  // The inverse swaps the two ropes and shares them rather than copying.
  EXPECT_EQ(static_cast<const DocumentOperation&>(*inverse).ropeBefore, after);
  // Clearing disposes both ropes even though the test and the inverse still hold pointers to them;
  // those pointers keep the objects alive for the checks below.
  h.clear();
  EXPECT_TRUE(before->isDisposed());
  EXPECT_TRUE(after->isDisposed());
}

}  // namespace
