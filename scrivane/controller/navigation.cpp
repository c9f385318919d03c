// The controller's caret moves: characters, words, lines, the document and select-all. Every
// move ends in the selection setter, so a composition is committed and the platform kept in step.
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"
#include "scrivane/word_chars.h"
#include <QChar>
#include <algorithm>

namespace scrivane {
namespace {

// Runs of a line: word characters, white space, and everything else (symbols).
enum class RunKind { word, space, symbol };

RunKind kindOf(char16_t u) {
  if (isWordChar(u)) return RunKind::word;
  if (isEditorSpace(u)) return RunKind::space;
  return RunKind::symbol;
}

}  // namespace

// Direction is judged against the extent, the moving end, before any fold correction. With extend
// the base stays where it was; without it both ends land on the target.
void ScrivaneController::moveCaret(int target, bool extend) {
  bool forward = target > selection_.extentOffset;
  target = outOfFold(target, forward);
  setSelection(extend ? tk::TextSelection::range(selection_.baseOffset, target) : tk::TextSelection::collapsed(target));
}

int ScrivaneController::outOfFold(int offset, bool forward) const {
  int line = getLineAtOffset(std::clamp(offset, 0, length()));
  std::optional<FoldedRegion> region = foldHiding(line);
  if (!region) return offset;
  // The caret never lands inside folded text: past the fold, or at the end of its header.
  if (forward && region->end != lineCount() - 1) return getLineStartOffset(region->end + 1);
  return getLineStartOffset(region->start + 1) - 1;
}

void ScrivaneController::pressLeftArrowKey(bool isShiftPressed) {
  hideSuggestions();
  const tk::TextSelection s = selection_;
  // Without Shift a range collapses to its near edge instead of moving by one: from a selection of
  // 4 to 9, Left gives 4 and Right gives 9. With Shift the extent alone steps.
  int target = !isShiftPressed && !s.isCollapsed() ? s.start() : std::max(0, s.extentOffset - 1);
  moveCaret(target, isShiftPressed);
}

void ScrivaneController::pressRightArrowKey(bool isShiftPressed) {
  hideSuggestions();
  const tk::TextSelection s = selection_;
  int target = !isShiftPressed && !s.isCollapsed() ? s.end() : std::min(length(), s.extentOffset + 1);
  moveCaret(target, isShiftPressed);
}

void ScrivaneController::pressHomeKey(bool isShiftPressed) {
  hideSuggestions();
  moveCaret(getLineStartOffset(getLineAtOffset(selection_.extentOffset)), isShiftPressed);
}

void ScrivaneController::pressEndKey(bool isShiftPressed) {
  hideSuggestions();
  int line = getLineAtOffset(selection_.extentOffset);
  // Offsets count characters while a QString counts UTF-16 units, so the line's length must be
  // taken with scalarLength, not size().
  moveCaret(getLineStartOffset(line) + scalarLength(getLineText(line)), isShiftPressed);
}

void ScrivaneController::pressUpArrowKey(bool isShiftPressed) {
  int extent = selection_.extentOffset;
  int a = getLineAtOffset(extent);
  int target = 0;
  if (a > 0) {
    int t = a - 1;
    // A hidden line is swapped for the header of the fold hiding it, again and again, because that
    // header may itself lie inside an outer fold.
    while (t > 0) {
      std::optional<FoldedRegion> r = foldHiding(t);
      if (!r) break;
      t = r->start;
    }
    // The column is measured afresh from the current extent and cut to the target line's length:
    // column 12 over a line of 5 characters lands at column 5.
    int column = std::clamp(extent - getLineStartOffset(a), 0, scalarLength(getLineText(t)));
    target = std::clamp(getLineStartOffset(t) + column, 0, length());
  }
  moveCaret(target, isShiftPressed);
}

void ScrivaneController::pressDownArrowKey(bool isShiftPressed) {
  int extent = selection_.extentOffset;
  int a = getLineAtOffset(extent);
  int count = lineCount();
  // This target stays when no visible line follows. If the document's end is itself folded away,
  // moveCaret then brings the caret back to the end of the fold's header.
  int target = length();
  if (a < count - 1) {
    int next = a + 1;
    // On a folded header the lines below are skipped in one step; the loop then handles a landing
    // line that another fold hides.
    if (auto it = foldings_.find(a); it != foldings_.end() && it->second && it->second->isFolded)
      next = it->second->endLine + 1;
    while (next < count) {
      std::optional<FoldedRegion> r = foldHiding(next);
      if (!r) break;
      next = r->end + 1;
    }
    if (next < count) {
      int column = std::clamp(extent - getLineStartOffset(a), 0, scalarLength(getLineText(next)));
      target = std::clamp(getLineStartOffset(next) + column, 0, length());
    }
  }
  moveCaret(target, isShiftPressed);
}

void ScrivaneController::pressDocumentHomeKey(bool isShiftPressed) { moveCaret(0, isShiftPressed); }

void ScrivaneController::pressDocumentEndKey(bool isShiftPressed) { moveCaret(length(), isShiftPressed); }

// Goes straight to the setter, because moveCaret would keep the old base and would pull an end
// inside a trailing fold back to its header.
void ScrivaneController::selectAll() { setSelection(tk::TextSelection::range(0, length())); }

// Stops at the end of the run under the caret, with blanks as a run of their own: in "foo  bar"
// the stops from 0 are 3, 5 and 8. Scanning works on UTF-16 indexes, so TextOffsets converts on
// the way in and out.
void ScrivaneController::moveWordRight(bool extend) {
  int x = selection_.extentOffset;
  int len = length();
  if (x >= len) return;
  int line = getLineAtOffset(x);
  int start = getLineStartOffset(line);
  QString t = getLineText(line);
  TextOffsets offsets(t);
  int i = offsets.toUtf16Offset(x - start);
  int target = -1;
  if (i >= t.size()) {
    target = x + 1;  // the next line's start
  } else {
    // The line break closes the line's last run, except on the last line.
    QString u = line < lineCount() - 1 ? t + QChar(u'\n') : t;
    RunKind k = kindOf(u[i].unicode());
    int j = i;
    while (j < u.size() && kindOf(u[j].unicode()) == k) ++j;
    // Reaching the end of u means the run went through the line break or to the end of the last
    // line; target then stays -1 and the search below takes over.
    if (j < u.size()) target = start + offsets.toScalarOffset(std::min<int>(j, int(t.size())));
  }
  if (target < 0) {
    // Past the line's last run: the first non-blank character of a later line, else the end.
    target = len;
    // Blank lines are passed over whole. If each later line is blank, the target remains the
    // document's end.
    for (int l = line + 1; l < lineCount(); ++l) {
      QString next = getLineText(l);
      int k = 0;
      while (k < next.size() && isEditorSpace(next[k].unicode())) ++k;
      if (k < next.size()) {
        target = getLineStartOffset(l) + TextOffsets(next).toScalarOffset(k);
        break;
      }
    }
  }
  moveCaret(target, extend);
}

// Skips blanks first and then one run, so unlike moveWordRight it does not stop between them: in
// "foo  bar" the stops from 8 are 5 and 0. A caret behind nothing but indentation goes to the
// line's start.
void ScrivaneController::moveWordLeft(bool extend) {
  int x = selection_.extentOffset;
  if (x <= 0) return;
  int line = getLineAtOffset(x);
  int start = getLineStartOffset(line);
  int target;
  if (x == start) {
    target = x - 1;  // the end of the previous line
  } else {
    QString t = getLineText(line);
    TextOffsets offsets(t);
    int i = offsets.toUtf16Offset(x - start);
    while (i > 0 && kindOf(t[i - 1].unicode()) == RunKind::space) --i;
    if (i > 0) {
      RunKind k = kindOf(t[i - 1].unicode());
      while (i > 0 && kindOf(t[i - 1].unicode()) == k) --i;
    }
    target = start + offsets.toScalarOffset(i);
  }
  moveCaret(target, extend);
}

}  // namespace scrivane
