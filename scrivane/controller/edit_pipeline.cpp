// The edit pipeline: one-line edits go to a UTF-16 buffer of that line, written to the rope 100 ms
// after the last one; all others go to the rope at once. Both count versions, log line edits,
// call edit listeners, feed the undo history and keep snippet stops in place.
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"
#include <algorithm>

namespace scrivane {

LineEdit LineEdit::then(const LineEdit& q) const {
  const LineEdit& p = *this;
  const int lo = std::min(p.line, q.line);
  const int hi = std::max(p.line + p.inserted, q.line + q.removed);
  return LineEdit{hi + q.inserted - q.removed - lo, lo, hi + p.removed - p.inserted - lo};
}

// False while an undo or redo is being applied, so replayed edits do not enter the history again.
bool ScrivaneController::recordsUndo() const { return undoController_ && !undoController_->isApplying(); }

bool ScrivaneController::undoApplying() const { return undoController_ && undoController_->isApplying(); }

// The end is inclusive, so typing right after the line's last character stays in the buffer.
bool ScrivaneController::isOnBufferedLine(int start, int end) const {
  return bufferHoldsEdits() && start >= bufferStart_ && bufferStart_ + bufferChars_ >= end;
}

// Picks the path for an edit: the buffer takes text without a break whose range lies in one line,
// the rope takes the rest. A deletion across a break therefore goes to the rope even though its
// text is empty.
void ScrivaneController::edit(int start, int end, const QString& text, tk::TextSelection selection) {
  const QString normalized = normalizeLineBreaks(text);
  // The caller's selection was counted with the raw text, so it no longer fits once breaks shrink.
  // "a\r\nb" at offset 10 becomes 3 units and the caret lands at 13.
  if (normalized.size() != text.size()) selection = tk::TextSelection::collapsed(start + scalarLength(normalized));
  // The buffered line is tested first, which spares two line lookups during steady typing.
  if (!normalized.contains(QLatin1Char('\n')) &&
      (isOnBufferedLine(start, end) || getLineAtOffset(start) == getLineAtOffset(end)))
    editLine(start, end, normalized, selection);
  else
    editRope(start, end, normalized, selection);
}

void ScrivaneController::initBuffer(int line) {
  bufferLine_ = line;
  bufferText_ = rope_->getLineText(line);
  bufferStart_ = rope_->getLineStartOffset(line);
  // Both start equal but part ways: bufferChars_ follows the edits, while bufferRopeLength_ stays
  // at what the rope still holds and is what the flush must remove.
  bufferRopeLength_ = bufferChars_ = scalarLength(bufferText_);
  bufferDirty_ = false;
}

void ScrivaneController::editLine(int start, int end, const QString& text, tk::TextSelection selection) {
  const tk::TextSelection before = selection_;
  if (!isOnBufferedLine(start, end)) {
    // Pending edits must reach the rope before initBuffer overwrites the buffer, and the rope's
    // line offsets are right only after that.
    flushBuffer();
    initBuffer(rope_->getLineAtOffset(start));
  }
  // Document offsets count scalars while QString indexes UTF-16 units, so the range is converted
  // against the line as it is before the replacement.
  TextOffsets offsets(bufferText_);
  const int a = offsets.toUtf16Offset(start - bufferStart_);
  const int b = std::max(a, offsets.toUtf16Offset(end - bufferStart_));
  const QString removed = bufferText_.mid(a, b - a);
  bufferText_.replace(a, b - a, text);
  // Surrogates at the seams can pair up differently, so those recount the line.
  auto surrogateAt = [&](int i) { return i >= 0 && i < bufferText_.size() && bufferText_[i].isSurrogate(); };
  if (surrogateAt(a - 1) || surrogateAt(a) || surrogateAt(a + int(text.size()) - 1) || surrogateAt(a + int(text.size())) ||
      std::any_of(removed.begin(), removed.end(), [](QChar c) { return c.isSurrogate(); }))
    bufferChars_ = scalarLength(bufferText_);
  else
    bufferChars_ += int(text.size()) - int(removed.size());
  bufferDirty_ = true;
  selection_ = selection;
  ++version_;
  // Goes to the log alone, after the version was raised, because an entry carries the current
  // version. Zero removed and inserted lines mean that the line's text changed but no break did.
  logLineEdit(*bufferLine_, 0, 0);
  change_.lineTextChanged = true;
  recordChange(start, removed, text, before, selection, scalarLength(text), end - start);
  if (!removed.isEmpty()) removedSinceImeSync_ = true;
  invalidateImeSnapshotAndScheduleSync();
  scheduleFlush();
}

void ScrivaneController::scheduleFlush() {
  flushTimer_ = rt::Timer::once(kFlushDelayMs, [this] { flushBuffer(); });
}

void ScrivaneController::flushBuffer() {
  flushTimer_.cancel();
  // A clean buffer is left in place, since the rope already holds its text.
  if (!bufferLine_ || !bufferDirty_) return;
  // Swaps the whole line's old text for the buffered one; the break after it is not part of
  // either.
  if (bufferRopeLength_ > 0) rope_->remove(bufferStart_, bufferStart_ + bufferRopeLength_);
  if (!bufferText_.isEmpty()) rope_->insert(bufferStart_, bufferText_);
  // The line number is saved and the buffer emptied before listeners run, so that they find the
  // edit in the rope and no buffer pending. The version stays as it is, because editLine already
  // counted these edits.
  const int line = *bufferLine_;
  bufferLine_.reset();
  bufferText_.clear();
  bufferDirty_ = false;
  bufferChars_ = bufferRopeLength_ = bufferStart_ = 0;
  invalidateImeSnapshotAndScheduleSync();
  recordLineEdit(line, 0, 0);
  notifyListeners();
}

LineEdit ScrivaneController::spliceRope(int start, int end, const QString& text) {
  // Both lines are looked up before the removal, while end still names a place in the old text.
  const int a = rope_->getLineAtOffset(start);
  const int b = rope_->getLineAtOffset(end);
  const int before = rope_->lineCount();
  if (end > start) rope_->remove(start, end);
  if (!text.isEmpty()) rope_->insert(start, text);
  const int after = rope_->lineCount();
  // Lines are counted by their breaks: b - a are removed, and the change in line count gives the
  // inserted ones. Replacing text over two breaks with text holding one gives 2 - 1 = 1 inserted.
  return LineEdit{b - a + after - before, a, b - a};
}

void ScrivaneController::editRope(int start, int end, const QString& text, std::optional<tk::TextSelection> selection,
                                  std::optional<QString> deleted) {
  const tk::TextSelection before = selection_;
  // The buffer is flushed first so that the length and the line lookups below see its edits.
  flushBuffer();
  const int n = rope_->length();
  start = std::clamp(start, 0, n);
  end = std::clamp(end, start, n);
  // Reading the removed text from the rope is skipped when the caller supplies it or no history
  // will store it.
  QString removed = deleted ? *deleted : (recordsUndo() && end > start ? rope_->substring(start, end) : QString());
  const LineEdit lines = spliceRope(start, end, text);
  ++version_;
  // The length difference gives the place after the inserted text without counting its scalars.
  // Replacing 5 to 8 in 20 characters with 5 new ones leaves 22, so the caret is 2 + 8 = 10, and
  // caret - start is the inserted length.
  const int caret = (rope_->length() - n) + end;
  selection_ = selection ? *selection : tk::TextSelection::collapsed(caret);
  recordLineEdit(lines.line, lines.removed, lines.inserted);
  recordChange(start, removed, text, before, selection_, caret - start, end - start);
  if (start < end) removedSinceImeSync_ = true;
  invalidateImeSnapshotAndScheduleSync();
}

void ScrivaneController::replaceRope(std::unique_ptr<Rope> rope, tk::TextSelection selection) {
  const tk::TextSelection before = selection_;
  flushBuffer();
  // Shared ownership lets the undo operation keep the old rope alive; without an operation it is
  // disposed below.
  std::shared_ptr<Rope> old(std::move(rope_));
  const int n0 = old->length(), c0 = old->lineCount();
  rope_ = std::move(rope);
  ++version_;
  const int n1 = rope_->length();
  selection_ = tk::TextSelection::collapsed(std::min(selection.extentOffset, n1));
  recordLineEdit(0, c0 - 1, rope_->lineCount() - 1);
  pendingSelection_.reset();
  notifyEdit(0, n0, n1);
  if (recordsUndo()) {
    // The history gets a snapshot, as later edits go on changing rope_ itself.
    std::shared_ptr<Rope> after(rope_->snapshot());
    undoController_->recordEdit(std::make_shared<DocumentOperation>(old, after, before, selection_));
  } else {
    old->dispose();
  }
  removedSinceImeSync_ = true;
  invalidateImeSnapshotAndScheduleSync();
}

// The common end of both edit paths: moves snippet stops, drops the pending selection, tells edit
// listeners, then records undo. Lengths are in scalars and passed in, because the deleted text may
// be empty when no history records it.
void ScrivaneController::recordChange(int offset, const QString& deleted, const QString& inserted,
                                      const tk::TextSelection& before, const tk::TextSelection& after,
                                      int insertedLength, int removedLength) {
  if (snippetStops_) trackSnippetEdit(offset, removedLength, insertedLength);
  pendingSelection_.reset();
  // An edit that neither adds nor removes anything reaches no listener and leaves no undo step.
  if (insertedLength == 0 && removedLength == 0) return;
  notifyEdit(offset, removedLength, insertedLength);
  if (!recordsUndo()) return;
  EditOperationPtr op;
  if (removedLength == 0)
    op = std::make_shared<InsertOperation>(offset, inserted, insertedLength, before, after);
  else if (insertedLength == 0)
    op = std::make_shared<DeleteOperation>(offset, deleted, removedLength, before, after);
  else
    op = std::make_shared<ReplaceOperation>(offset, deleted, inserted, removedLength, insertedLength, before, after);
  undoController_->recordEdit(std::move(op));
}

void ScrivaneController::notifyEdit(int offset, int removed, int inserted) {
  // Iterates over a copy, so a listener may add or remove listeners while it is being called.
  auto copy = editListeners_;
  for (auto& [token, fn] : copy) fn(offset, removed, inserted);
}

// Logs the edit under its version and also merges it into the change being collected. The order of
// calls matters, since then() expects the later edit as its argument.
void ScrivaneController::recordLineEdit(int line, int removed, int inserted) {
  logLineEdit(line, removed, inserted);
  const LineEdit edit{inserted, line, removed};
  change_.lineEdit = change_.lineEdit ? change_.lineEdit->then(edit) : edit;
}

void ScrivaneController::logLineEdit(int line, int removed, int inserted) {
  if (int(lineEditLog_.size()) > kLineEditLogLimit - 1) {
    // The floor is the version of the entry dropped last. Once version 7 is dropped, a question
    // from 7 can still be answered in full, but one from 6 cannot.
    lineEditFloor_ = lineEditLog_.front().version;
    lineEditLog_.pop_front();
  }
  lineEditLog_.push_back(LoggedLineEdit{LineEdit{inserted, line, removed}, version_});
}

// Merges the logged edits after fromVersion up to and including toVersion, oldest first. No value
// means that the log no longer reaches back far enough, that the versions are not ascending, or
// that no entry lies between them.
std::optional<LineEdit> ScrivaneController::linesEditedBetween(int fromVersion, int toVersion) const {
  if (fromVersion < lineEditFloor_ || fromVersion >= toVersion) return std::nullopt;
  std::optional<LineEdit> merged;
  for (const auto& entry : lineEditLog_) {
    if (entry.version <= fromVersion || entry.version > toVersion) continue;
    merged = merged ? merged->then(entry.edit) : entry.edit;
  }
  return merged;
}

// Replays one operation through the normal edit paths, so versions, line edits and listeners are
// served as for typing. Snippet stops are dropped rather than moved along.
void ScrivaneController::applyUndoRedoOperation(const EditOperation& operation) {
  flushBuffer();
  closeCompletion();
  snippetStops_.reset();
  change_.selectionChanged = true;
  if (auto* compound = dynamic_cast<const CompoundOperation*>(&operation)) {
    // Parts run in stored order, since the offsets of a later part count in the text left by the
    // earlier ones.
    for (const auto& op : compound->operations) applyUndoRedoOperation(*op);
  } else if (auto* doc = dynamic_cast<const DocumentOperation*>(&operation)) {
    // Loads a snapshot, so the operation keeps its own rope when replaceRope later disposes the
    // loaded one.
    replaceRope(doc->ropeAfter->snapshot(), doc->selectionAfter);
    notifyListeners();
  } else if (auto* rep = dynamic_cast<const ReplaceOperation*>(&operation)) {
    editRope(rep->offset, rep->offset + rep->deletedLength, rep->insertedText, rep->selectionAfter);
    notifyListeners();
  } else if (auto* del = dynamic_cast<const DeleteOperation*>(&operation)) {
    editRope(del->offset, del->offset + del->length, QString(), del->selectionAfter);
    notifyListeners();
  } else if (auto* ins = dynamic_cast<const InsertOperation*>(&operation)) {
    editRope(ins->offset, ins->offset, ins->text, ins->selectionAfter);
    notifyListeners();
  }
}

}  // namespace scrivane
