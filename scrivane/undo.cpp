/*
 * Keeps the edit history as an undo and a redo stack and replays it through a registered callback.
 * recordEdit empties the redo stack, then merges the edit into the last step or pushes it as a new
 * one. undo hands the callback the inverse of a step and redo the step itself, and the entry then
 * changes stacks. A compound handle remembers a place in the undo stack, and its end() folds the
 * steps from there on into one; dropped_ counts steps lost at the front so that this place can be
 * corrected.
 */
#include "scrivane/undo.h"
#include "scrivane/rope.h"

namespace scrivane {

// Direction matters: a selection from 2 to 5 differs from one from 5 to 2.
bool sameSelection(const tk::TextSelection& a, const tk::TextSelection& b) {
  return a.baseOffset == b.baseOffset && a.extentOffset == b.extentOffset && a.affinity == b.affinity &&
         a.isDirectional == b.isDirectional;
}

namespace {

bool withinMergeWindow(rt::Millis earlier, rt::Millis later) {
  const rt::Millis d = later - earlier;
  // The window is open on both sides, so a later edit with a slightly smaller timestamp can still
  // merge.
  return d >= -UndoRedoController::kMergeWindowMs && d <= UndoRedoController::kMergeWindowMs;
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

}  // namespace

// A negative timestamp stands for the current time; 0 is kept as given.
EditOperation::EditOperation(tk::TextSelection before, tk::TextSelection after, rt::Millis timestamp)
    : selectionBefore(before), selectionAfter(after), timestamp(timestamp >= 0 ? timestamp : rt::Clock::now()) {}

// The default drops the later operation, so a kind whose canMergeWith can answer true must
// override this. shared_from_this needs the operation to be owned by a shared pointer.
EditOperationPtr EditOperation::mergeWith(const EditOperation&) const { return shared_from_this(); }

// ---- Insert ----------------------------------------------------------------------------------

InsertOperation::InsertOperation(int offset, QString text, int length, tk::TextSelection before,
                                 tk::TextSelection after, rt::Millis timestamp)
    : EditOperation(before, after, timestamp), offset(offset), text(std::move(text)), length(length) {}

// The selections swap places, so undoing puts back the one from before the edit.
EditOperationPtr InsertOperation::inverse() const {
  return std::make_shared<DeleteOperation>(offset, text, length, selectionAfter, selectionBefore, timestamp);
}

// Typing "ab cd" one key at a time within the window gives three steps: "ab", the blank, and "cd".
bool InsertOperation::canMergeWith(const EditOperation& later) const {
  auto* b = dynamic_cast<const InsertOperation*>(&later);
  if (!b || !withinMergeWindow(timestamp, b->timestamp)) return false;
  // The later text must start where this one ends: after 3 characters at offset 4, only offset 7
  // continues the run.
  if (b->offset != offset + length) return false;
  if (text.contains(QLatin1Char('\n')) || b->text.contains(QLatin1Char('\n'))) return false;
  // Must come before the comparison below, which reads the last and the first character.
  if (text.isEmpty() || b->text.isEmpty()) return true;
  // A word and the blanks after it are separate steps.
  return isBlank(text.back()) == isBlank(b->text.front());
}

EditOperationPtr InsertOperation::mergeWith(const EditOperation& later) const {
  // The cast is unchecked: call this only after canMergeWith has answered true.
  auto& b = static_cast<const InsertOperation&>(later);
  // The merged step takes the later timestamp, so the window is measured from the latest edit and
  // a steady run can last longer than the window.
  return std::make_shared<InsertOperation>(offset, text + b.text, length + b.length, selectionBefore, b.selectionAfter,
                                           b.timestamp);
}

QString InsertOperation::describe() const { return QStringLiteral("Insert(%1, %2)").arg(offset).arg(length); }

// ---- Delete ----------------------------------------------------------------------------------

DeleteOperation::DeleteOperation(int offset, QString text, int length, tk::TextSelection before,
                                 tk::TextSelection after, rt::Millis timestamp)
    : EditOperation(before, after, timestamp), offset(offset), text(std::move(text)), length(length) {}

EditOperationPtr DeleteOperation::inverse() const {
  return std::make_shared<InsertOperation>(offset, text, length, selectionAfter, selectionBefore, timestamp);
}

bool DeleteOperation::canMergeWith(const EditOperation& later) const {
  auto* b = dynamic_cast<const DeleteOperation*>(&later);
  if (!b || !withinMergeWindow(timestamp, b->timestamp)) return false;
  if (text.contains(QLatin1Char('\n')) || b->text.contains(QLatin1Char('\n'))) return false;
  // The first case is deleting backwards (offset 5, then 4 with length 1), the second deleting
  // forwards, where the offset stays put.
  return b->offset == offset - b->length || b->offset == offset;
}

EditOperationPtr DeleteOperation::mergeWith(const EditOperation& later) const {
  auto& b = static_cast<const DeleteOperation&>(later);
  // Text removed backwards goes in front: "b" deleted at 1, then "a" at 0, gives "ab" at 0.
  // Forwards, "a" and then "b", both at 0, also gives "ab" at 0.
  const bool backwards = b.offset == offset - b.length && b.length > 0;
  return std::make_shared<DeleteOperation>(b.offset, backwards ? b.text + text : text + b.text, length + b.length,
                                           selectionBefore, b.selectionAfter, b.timestamp);
}

QString DeleteOperation::describe() const { return QStringLiteral("Delete(%1, %2)").arg(offset).arg(length); }

// ---- Replace ---------------------------------------------------------------------------------

ReplaceOperation::ReplaceOperation(int offset, QString deletedText, QString insertedText, int deletedLength,
                                   int insertedLength, tk::TextSelection before, tk::TextSelection after,
                                   rt::Millis timestamp)
    : EditOperation(before, after, timestamp), offset(offset), deletedText(std::move(deletedText)),
      insertedText(std::move(insertedText)), deletedLength(deletedLength), insertedLength(insertedLength) {}

EditOperationPtr ReplaceOperation::inverse() const {
  return std::make_shared<ReplaceOperation>(offset, insertedText, deletedText, insertedLength, deletedLength,
                                            selectionAfter, selectionBefore, timestamp);
}

QString ReplaceOperation::describe() const {
  return QStringLiteral("Replace(%1, %2 -> %3)").arg(offset).arg(deletedLength).arg(insertedLength);
}

// ---- Document and compound -------------------------------------------------------------------

DocumentOperation::DocumentOperation(std::shared_ptr<Rope> ropeBefore, std::shared_ptr<Rope> ropeAfter,
                                     tk::TextSelection before, tk::TextSelection after, rt::Millis timestamp)
    : EditOperation(before, after, timestamp), ropeBefore(std::move(ropeBefore)), ropeAfter(std::move(ropeAfter)) {}

// The inverse shares the same ropes instead of copying them, so disposing them ends the use of
// both operations.
EditOperationPtr DocumentOperation::inverse() const {
  return std::make_shared<DocumentOperation>(ropeAfter, ropeBefore, selectionAfter, selectionBefore, timestamp);
}

QString DocumentOperation::describe() const { return QStringLiteral("Document"); }

CompoundOperation::CompoundOperation(std::vector<EditOperationPtr> operations, tk::TextSelection before,
                                     tk::TextSelection after, rt::Millis timestamp)
    : EditOperation(before, after, timestamp), operations(std::move(operations)) {}

EditOperationPtr CompoundOperation::inverse() const {
  std::vector<EditOperationPtr> inverses;
  inverses.reserve(operations.size());
  // Each operation's offsets assume the ones before it, so the last is undone first. After "a"
  // inserted at 0 and "b" at 1, the inverse deletes at 1 and then at 0.
  for (auto it = operations.rbegin(); it != operations.rend(); ++it) inverses.push_back((*it)->inverse());
  return std::make_shared<CompoundOperation>(std::move(inverses), selectionAfter, selectionBefore, timestamp);
}

QString CompoundOperation::describe() const {
  return QStringLiteral("Compound(%1 operations)").arg(operations.size());
}

// ---- Handles ---------------------------------------------------------------------------------

CompoundOperationHandle::CompoundOperationHandle(UndoRedoController* history, int start, int droppedAtBegin)
    : history_(history), start_(start), droppedAtBegin_(droppedAtBegin) {}

// A second call does nothing. The handle holds a plain pointer, so the history must still exist
// when an active handle ends.
void CompoundOperationHandle::end() {
  if (!active_) return;
  active_ = false;
  const int size = int(history_->undo_.size());
  // Steps dropped since the start shift the place down: start 10 with 2 dropped then and 5 now
  // gives 7. The clamp covers a place that has itself been dropped and a stack that undo has
  // shortened.
  const int index = std::clamp(start_ + droppedAtBegin_ - history_->dropped_, 0, size);
  history_->groupSince(index);
}

// ---- History ---------------------------------------------------------------------------------

UndoRedoController::~UndoRedoController() {
  discardAll(undo_);
  discardAll(redo_);
}

void UndoRedoController::recordEdit(EditOperationPtr operation) {
  // Edits that the callback causes during undo or redo are not recorded; they would otherwise
  // empty the redo stack and add a step of their own.
  if (applying_ || !operation) return;
  discardAll(redo_);
  // The barrier keeps the first edit after a handle starts out of the step before it, where the
  // group would miss it. That edit lifts the barrier, so the following ones may merge again.
  if (!undo_.empty() && !mergeBarrier_ && undo_.back()->canMergeWith(*operation)) {
    undo_.back() = undo_.back()->mergeWith(*operation);
    mergeBarrier_ = false;
  } else {
    mergeBarrier_ = false;
    undo_.push_back(std::move(operation));
    while (int(undo_.size()) > kMaxSteps) {
      discard(undo_.front());
      undo_.erase(undo_.begin());
      // Open handles need this count to find their place again.
      ++dropped_;
    }
  }
  notifyListeners();
}

std::shared_ptr<CompoundOperationHandle> UndoRedoController::beginCompoundOperation() {
  mergeBarrier_ = true;
  // The current size is the index the next recorded step will get.
  return std::make_shared<CompoundOperationHandle>(this, int(undo_.size()), dropped_);
}

std::shared_ptr<CompoundOperationHandle> UndoRedoController::resumeLast() {
  if (undo_.empty()) return nullptr;
  mergeBarrier_ = true;
  // Starts one lower than a new handle, so the existing last step joins the group with whatever
  // follows.
  return std::make_shared<CompoundOperationHandle>(this, int(undo_.size()) - 1, dropped_);
}

bool UndoRedoController::apply(std::vector<EditOperationPtr>& from, std::vector<EditOperationPtr>& to, bool inverse) {
  // Comes before the stack is examined: an edit recorded by this call lands on the undo stack and
  // empties the redo stack, which can change the test below.
  if (commit_) commit_();
  if (from.empty() || !apply_) return false;
  EditOperationPtr entry = from.back();
  from.pop_back();
  EditOperationPtr applied = inverse ? entry->inverse() : entry;
  auto apply = apply_;  // the callback may unlink the controller while it runs
  // Reset on both ways out, since a flag left set would make recordEdit ignore every later edit.
  applying_ = true;
  try {
    (*apply)(*applied);
  } catch (...) {
    // A step that does not apply is gone from both stacks; trying it again would fail again.
    applying_ = false;
    throw;
  }
  applying_ = false;
  // The original entry moves over, not its inverse, so redo can apply it as recorded and a later
  // undo can invert it again.
  to.push_back(std::move(entry));
  notifyListeners();
  return true;
}

bool UndoRedoController::undo() { return apply(undo_, redo_, true); }

bool UndoRedoController::redo() { return apply(redo_, undo_, false); }

void UndoRedoController::clear() {
  discardAll(undo_);
  discardAll(redo_);
  notifyListeners();
}

void UndoRedoController::setApplyEditCallback(ApplyEditCallback apply, std::function<void()> commit) {
  apply_ = std::move(apply);
  commit_ = std::move(commit);
}

void UndoRedoController::releaseApplyEditCallback(const ApplyEditCallback& apply) {
  // If another callback has been set in the meantime, a late release from the previous holder
  // leaves it alone.
  if (apply_ != apply) return;
  apply_.reset();
  commit_ = nullptr;
}

void UndoRedoController::dispose() {
  discardAll(undo_);
  discardAll(redo_);
  apply_.reset();
  commit_ = nullptr;
  ChangeNotifier::dispose();
}

void UndoRedoController::groupSince(int index) {
  // When nothing was recorded since the handle began, no empty step is added and listeners are not
  // told.
  if (index >= int(undo_.size())) return;
  std::vector<EditOperationPtr> grouped(undo_.begin() + index, undo_.end());
  undo_.erase(undo_.begin() + index, undo_.end());
  // The group spans from the first step's selection to the last one's. These values must be read
  // before `grouped` is moved into the compound.
  const auto before = grouped.front()->selectionBefore;
  const auto after = grouped.back()->selectionAfter;
  const auto stamp = grouped.back()->timestamp;
  undo_.push_back(std::make_shared<CompoundOperation>(std::move(grouped), before, after, stamp));
  notifyListeners();
}

// Ropes are disposed explicitly here, and compounds are searched recursively because a document
// step may sit inside one. The operation can't be applied afterwards, so it must be on its way out
// of its stack.
void UndoRedoController::discard(const EditOperationPtr& operation) {
  if (auto* d = dynamic_cast<const DocumentOperation*>(operation.get())) {
    if (d->ropeBefore) d->ropeBefore->dispose();
    if (d->ropeAfter) d->ropeAfter->dispose();
  } else if (auto* c = dynamic_cast<const CompoundOperation*>(operation.get())) {
    for (auto& op : c->operations) discard(op);
  }
}

void UndoRedoController::discardAll(std::vector<EditOperationPtr>& stack) {
  for (auto& op : stack) discard(op);
  stack.clear();
}

}  // namespace scrivane
