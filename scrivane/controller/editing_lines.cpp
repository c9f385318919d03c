// Line commands (duplicate, move) and the clipboard commands of the editor.
#include "scrivane/clipboard.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"

namespace scrivane {

void ScrivaneController::duplicateLine() {
  if (readOnly) return;
  if (selection_.isCollapsed()) {
    const int line = getLineAtOffset(selection_.extentOffset);
    const int end = lineEnd(line);
    // The break goes in front of the copy, so this also works on a last line that has no break
    // after it.
    replaceRange(end, end, QStringLiteral("\n") + getLineText(line));
    // end + 1 is the first offset after the new break, which puts the caret at the start of the
    // copy.
    setSelection(tk::TextSelection::collapsed(end + 1));
    return;
  }
  const int start = selection_.start(), end = selection_.end();
  replaceRange(end, end, documentSubstring(start, end));
  // The copy follows the selection directly, and the caret goes behind it: duplicating 3 to 7
  // leaves it at 11.
  setSelection(tk::TextSelection::collapsed(end + (end - start)));
}

// Moves all lines the selection touches by rewriting them together with the line above, as one
// replacement and so one undo step.
void ScrivaneController::moveLineUp() {
  if (readOnly) return;
  const int first = getLineAtOffset(selection_.start()), last = getLineAtOffset(selection_.end());
  if (first == 0) return;
  const QString above = getLineText(first - 1);
  const QString moved = getLinesRange(first, last + 1).join(QLatin1Char('\n'));
  // The moved lines pass the line above and its break. If that line is "abc", both ends of the
  // selection go back by 4.
  const int shift = scalarLength(above) + 1;
  tk::TextSelection next = selection_;
  next.baseOffset -= shift;
  next.extentOffset -= shift;
  replaceRange(getLineStartOffset(first - 1), lineEnd(last), moved + QLatin1Char('\n') + above);
  setSelection(next);
}

// The mirror of moveLineUp: the line below is put in front, so both ends move forward by its
// length and its break.
void ScrivaneController::moveLineDown() {
  if (readOnly) return;
  const int first = getLineAtOffset(selection_.start()), last = getLineAtOffset(selection_.end());
  if (last + 1 >= lineCount()) return;
  const QString below = getLineText(last + 1);
  const QString moved = getLinesRange(first, last + 1).join(QLatin1Char('\n'));
  const int shift = scalarLength(below) + 1;
  tk::TextSelection next = selection_;
  next.baseOffset += shift;
  next.extentOffset += shift;
  replaceRange(getLineStartOffset(first), lineEnd(last + 1), below + QLatin1Char('\n') + moved);
  setSelection(next);
}

// ---- Clipboard --------------------------------------------------------------------------------

QCoro::Task<bool> ScrivaneController::writeClipboard(QString text, bool wholeLine) {
  // The shared flag is copied before waiting, because the controller may be gone on return. After
  // that the flag in this frame can still be read, while members cannot.
  auto alive = alive_;
  auto writing = setClipboardText(text);
  const bool ok = co_await std::move(writing);
  if (!*alive) co_return ok;
  if (ok) {
    // A successful copy of anything but a whole line clears the memory, so that paste does not
    // treat it as a line. A failed write leaves the earlier value.
    lastWholeLineCopy_ = wholeLine ? std::optional<QString>(text) : std::nullopt;
  } else if (onClipboardWriteFailed) {
    onClipboardWriteFailed();
  }
  co_return ok;
}

QCoro::Task<std::optional<QString>> ScrivaneController::readClipboard() {
  std::optional<QString> text;
  try {
    auto reading = getClipboardText();
    // No member is touched after this wait, so no check of the alive flag is needed here.
    text = co_await std::move(reading);
  } catch (const ks::AppException&) {
    // A clipboard failure reads like a clipboard without text, which paste answers by doing
    // nothing.
    text.reset();
  }
  co_return text;
}

QCoro::Task<> ScrivaneController::copy() {
  QString text;
  bool wholeLine = false;
  if (selection_.isCollapsed()) {
    // With no selection the caret's whole line is copied, with a break added even if it is the
    // last line and has none.
    text = getLineText(getLineAtOffset(selection_.extentOffset)) + QLatin1Char('\n');
    wholeLine = true;
  } else {
    text = documentSubstring(selection_.start(), selection_.end());
  }
  auto writing = writeClipboard(std::move(text), wholeLine);
  co_await std::move(writing);
}

QCoro::Task<> ScrivaneController::cut() {
  if (readOnly) co_return;
  auto alive = alive_;
  const int version = version_;
  const tk::TextSelection before = selection_;
  // The wait lets other edits in, and the saved offsets hold only for the same version and
  // selection. The alive flag must be tested first, since the other tests read members.
  auto unchanged = [&] {
    return *alive && !disposed_ && !readOnly && version_ == version && sameSelection(selection_, before);
  };
  if (before.isCollapsed()) {
    const int line = getLineAtOffset(before.extentOffset);
    auto writing = writeClipboard(getLineText(line) + QLatin1Char('\n'), true);
    const bool ok = co_await std::move(writing);
    // Text is removed only after the clipboard has taken it, so a failed write loses nothing.
    if (!ok || !unchanged()) co_return;
    const int last = lineCount() - 1;
    // A line with another below goes with its own break. The last line takes the break before it
    // instead: cutting "b" from "a\nb" removes 1 to 3 and leaves "a". A sole line is just emptied.
    if (line < last)
      replaceRange(getLineStartOffset(line), getLineStartOffset(line + 1), QString());
    else if (line > 0)
      replaceRange(getLineStartOffset(line) - 1, length(), QString());
    else
      replaceRange(0, length(), QString());
    // The line count is read again after the removal, so cutting the last line puts the caret on
    // the new last one.
    setSelection(tk::TextSelection::collapsed(getLineStartOffset(std::min(line, lineCount() - 1))));
    co_return;
  }
  const QString text = documentSubstring(before.start(), before.end());
  auto writing = writeClipboard(text, false);
  const bool ok = co_await std::move(writing);
  if (!ok || !unchanged()) co_return;
  // The copied text doubles as the deleted text for undo, which holds because nothing changed
  // since it was read.
  replaceRangeInternal(before.start(), before.end(), QString(), text);
}

QCoro::Task<> ScrivaneController::paste() {
  if (readOnly) co_return;
  auto alive = alive_;
  auto reading = readClipboard();
  std::optional<QString> read = co_await std::move(reading);
  if (!read || read->isEmpty() || !*alive || disposed_ || readOnly) co_return;
  const QString text = normalizeLineBreaks(*read);
  // Text equal to the last whole-line copy goes in above the caret's line instead of at the caret.
  // Comparing the text shows whether the clipboard has since been given something else.
  if (selection_.isCollapsed() && lastWholeLineCopy_ && text == *lastWholeLineCopy_) {
    const int caret = selection_.extentOffset;
    const int lineStart = getLineStartOffset(getLineAtOffset(caret));
    replaceRangeInternal(lineStart, lineStart, text);
    // The caret keeps its place in its line: pasting "xy\n" on "ab" with the caret at 1 leaves it
    // at 4.
    setSelection(tk::TextSelection::collapsed(caret + scalarLength(text)));
    co_return;
  }
  // The selection is read after the wait, so the paste replaces what is selected now.
  replaceRangeInternal(selection_.start(), selection_.end(), text);
}

// The returned functions hold a plain pointer to the controller, which must outlive them. The
// clipboard commands are coroutines and are spawned, so those calls return before the work is
// done.
std::function<void()> ScrivaneController::command(EditingCommand which) {
  switch (which) {
    case EditingCommand::cut: return [this] { rt::spawn(cut(), QStringLiteral("editor cut")); };
    case EditingCommand::copy: return [this] { rt::spawn(copy(), QStringLiteral("editor copy")); };
    case EditingCommand::paste: return [this] { rt::spawn(paste(), QStringLiteral("editor paste")); };
    case EditingCommand::deleteToLineStart: return [this] { deleteToLineStart(); };
    case EditingCommand::deleteWordForward: return [this] { deleteWordForward(); };
    case EditingCommand::deleteWordBackward: return [this] { deleteWordBackward(); };
    case EditingCommand::duplicateLine: return [this] { duplicateLine(); };
    case EditingCommand::moveLineUp: return [this] { moveLineUp(); };
    case EditingCommand::moveLineDown: return [this] { moveLineDown(); };
  }
  return [] {};
}

}  // namespace scrivane
