// Editing commands over the pipeline, and the typing rules of single typed units.
#include "platform/base/regex.h"
#include "scrivane/controller/controller.h"
#include "scrivane/text_offsets.h"
#include "scrivane/text_ops.h"
#include "scrivane/word_chars.h"

namespace scrivane {

namespace {

// The partner that closes a typed opening character, or 0.
char16_t closingPartner(char16_t u) {
  // Quotes are their own partners, so the caller must first rule out that a typed quote closes an
  // existing pair.
  switch (u) {
    case '(': return ')';
    case '{': return '}';
    case '[': return ']';
    case '"': return '"';
    case '\'': return '\'';
    default: return 0;
  }
}

bool isClosingChar(char16_t u) { return u == ')' || u == '}' || u == ']' || u == '"' || u == '\''; }

// Narrower than closingPartner: quotes are left out, so a line break between two quotes does not
// open an indented block.
char16_t indentPartner(char16_t u) {
  switch (u) {
    case '{': return '}';
    case '(': return ')';
    case '[': return ']';
    default: return 0;
  }
}

// The \s of the editing patterns, a script engine's: no next-line control.
bool isPatternSpace(char16_t u) { return ks::isEcmaScriptSpace(u); }

// The end (UTF-16) of ^\s*([W]+|[^W\s]+) on text from `from`, or -1 when it does not match.
int wordForwardEnd(const QString& text, int from) {
  int i = from;
  const int n = int(text.size());
  while (i < n && isPatternSpace(text[i].unicode())) ++i;
  // Only blanks were left; deleteWordForward takes this as a sign to go on with the next line.
  if (i >= n) return -1;
  // The first character after the blanks decides the kind of run, and the run ends where the kind
  // changes. "  foo bar" from 0 gives 5.
  const bool word = isWordChar(text[i].unicode());
  while (i < n && !isPatternSpace(text[i].unicode()) && isWordChar(text[i].unicode()) == word) ++i;
  return i;
}

// The start (UTF-16) of ([W]+|[^W\s]+)\s*$ on text, or -1 when it does not match.
int wordBackwardStart(const QString& text) {
  // Mirrors the forward scan: trailing blanks are passed first, then one run of a single kind.
  // "foo bar  " gives 4.
  int i = int(text.size());
  while (i > 0 && isPatternSpace(text[i - 1].unicode())) --i;
  if (i == 0) return -1;
  const bool word = isWordChar(text[i - 1].unicode());
  while (i > 0 && !isPatternSpace(text[i - 1].unicode()) && isWordChar(text[i - 1].unicode()) == word) --i;
  return i;
}

}  // namespace

// ---- Typing rules -----------------------------------------------------------------------------

void ScrivaneController::handleDeletion(int start, int end, tk::TextSelection selection) {
  if (undoApplying()) return;
  // A range outside the document is dropped whole instead of being clamped to some other text.
  if (start < 0 || start > end || end > length()) return;
  edit(start, end, QString(), selection);
}

void ScrivaneController::handleInsertion(int offset, const QString& typed, tk::TextSelection selection) {
  if (undoApplying() || offset < 0 || offset > length()) return;
  QString text = typed;
  if (text.size() == 1) {
    const char16_t u = text[0].unicode();
    // Typing a closing character in front of the same one steps over it: in "()" with the caret at
    // 1, ")" moves the caret to 2 and changes no text. This runs before the pairing below, or a
    // closing quote would open a second pair.
    if (isClosingChar(u) && offset < length() && charAt(offset) == text) {
      selection_ = tk::TextSelection::collapsed(offset + 1);
      change_.lineTextChanged = true;
      return;
    }
    if (const char16_t partner = closingPartner(u)) {
      const bool quote = u == '"' || u == '\'';
      const QString previous = offset > 0 ? charAt(offset - 1) : QString();
      // A quote after a word character is taken as an apostrophe or a closing quote and stays
      // single, as in "it's". back() reads the last UTF-16 unit, as one character may take two.
      const bool afterWord = quote && !previous.isEmpty() && isWordChar(previous.back().unicode());
      if (!afterWord) {
        text = QString(QChar(u)) + QChar(partner);
        // The caret goes between the two characters, not after the pair that is inserted.
        selection = tk::TextSelection::collapsed(offset + 1);
      }
    }
  }
  if (text == QStringLiteral("\n")) {
    const int line = getLineAtOffset(offset);
    const QString lineText = getLineText(line);
    // The offset in the line counts scalars; left() and the scans below need a UTF-16 index.
    const int k = TextOffsets(lineText).toUtf16Offset(offset - getLineStartOffset(line));
    const QString before = lineText.left(k);
    // Only the part before the caret is scanned, so a break inside the indentation copies just the
    // blanks to its left.
    int indentEnd = 0;
    while (indentEnd < before.size() && isPatternSpace(before[indentEnd].unicode())) ++indentEnd;
    const QString indent = before.left(indentEnd);
    // [:{[(]\s*$ decides the deeper indent; the closing partner follows the last character
    // left once trailing whitespace is trimmed (the next-line control too).
    int end = int(before.size());
    while (end > 0 && isPatternSpace(before[end - 1].unicode())) --end;
    const char16_t beforeBlanks = end > 0 ? before[end - 1].unicode() : 0;
    // A colon deepens the next line too, but it has no partner and so does not lead to the
    // three-line form below.
    const bool opens = beforeBlanks == ':' || beforeBlanks == '{' || beforeBlanks == '[' || beforeBlanks == '(';
    int trimmed = int(before.size());
    while (trimmed > 0 && isEditorSpace(before[trimmed - 1].unicode())) --trimmed;
    const char16_t last = trimmed > 0 ? before[trimmed - 1].unicode() : 0;
    const QString deeper = opens ? indent + tabSpace() : indent;
    const char16_t closer = indentPartner(last);
    // The search for the closer runs on over following lines, so a partner further down, with only
    // blanks between, counts as well.
    const auto next = closer ? firstNonSpaceFrom(line, k) : std::nullopt;
    // Between an opener and its closer the closer moves to a line of its own at the old indent.
    // For "  f {}" with the caret at 5 and a two-space tab unit, the text is a break, four spaces,
    // a break and two spaces.
    if (closer && next && next->unicode() == closer)
      text = QStringLiteral("\n") + deeper + QStringLiteral("\n") + indent;
    else
      text = QStringLiteral("\n") + deeper;
    // The caret ends after the deeper indent in both forms; in the example that is 5 + 1 + 4 = 10,
    // on the middle line.
    selection = tk::TextSelection::collapsed(offset + 1 + scalarLength(deeper));
  }
  edit(offset, offset, text, selection);
}

// Starts at a UTF-16 index in the first line and at 0 in the later ones. No value means that only
// blanks follow up to the end of the document.
std::optional<QChar> ScrivaneController::firstNonSpaceFrom(int line, int index) const {
  const int count = lineCount();
  for (int n = line; n < count; ++n) {
    const QString text = getLineText(n);
    for (int i = n == line ? std::max(index, 0) : 0; i < text.size(); ++i)
      if (!isEditorSpace(text[i].unicode())) return text[i];
  }
  return std::nullopt;
}

// ---- Replacement ------------------------------------------------------------------------------

void ScrivaneController::replaceRange(int start, int end, const QString& text) {
  replaceRangeInternal(start, end, normalizeLineBreaks(text));
}

// Goes straight to the rope, bypassing the line buffer, and expects text whose breaks are already
// normalised. No selection is passed, so the caret lands after the inserted text; callers wanting
// another one set it afterwards.
void ScrivaneController::replaceRangeInternal(int start, int end, const QString& text, std::optional<QString> deleted) {
  if (undoApplying()) return;
  closeCompletion();
  editRope(start, end, text, std::nullopt, std::move(deleted));
  notifyListeners();
}

// Edits just the span that differs, so the undo step and the line edits stay small, and equal text
// makes no edit at all. The span is in UTF-16 units of the current text and is converted before
// use.
void ScrivaneController::replaceText(const QString& text) {
  const QString current = this->text();
  const auto span = changedSpan(current, normalizeLineBreaks(text));
  if (!span) return;
  TextOffsets offsets(current);
  replaceRangeInternal(offsets.toScalarOffset(span->start), offsets.toScalarOffset(span->end), span->replacement);
}

// Inserts at the moving end of the selection and does not replace selected text.
void ScrivaneController::insertAtCurrentCursor(const QString& text) {
  if (readOnly) return;
  replaceRange(selection_.extentOffset, selection_.extentOffset, text);
}

int ScrivaneController::lineEnd(int line) const {
  return line + 1 < lineCount() ? getLineStartOffset(line + 1) - 1 : length();
}

// Moves both ends but keeps the direction, so a selection made backwards still extends from its
// start.
tk::TextSelection ScrivaneController::withEnds(const tk::TextSelection& selection, int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  tk::TextSelection out = selection;
  const bool reversed = selection.baseOffset > selection.extentOffset;
  out.baseOffset = reversed ? hi : lo;
  out.extentOffset = reversed ? lo : hi;
  return out;
}

// ---- Indentation ------------------------------------------------------------------------------

void ScrivaneController::indent() {
  if (readOnly) return;
  if (selection_.isCollapsed()) {
    insertAtCurrentCursor(tabSpace());
    return;
  }
  const int start = selection_.start(), end = selection_.end();
  const int first = getLineAtOffset(start), last = getLineAtOffset(end);
  const QString unit = tabSpace();
  QStringList lines = getLinesRange(first, last + 1);
  for (auto& l : lines) l.prepend(unit);
  const int count = int(lines.size());
  // The start moves by its own line's unit, the end by the units of all lines touched. With
  // tabSize 2 and three lines, 4 to 20 becomes 6 to 26.
  const tk::TextSelection next = withEnds(selection_, start + tabSize, end + tabSize * count);
  replaceRange(getLineStartOffset(first), lineEnd(last), lines.join(QLatin1Char('\n')));
  // Must follow the replacement, which leaves a collapsed caret after the new text.
  setSelection(next);
}

void ScrivaneController::unindent() {
  if (readOnly) return;
  const int start = selection_.start(), end = selection_.end();
  const int first = getLineAtOffset(start), last = getLineAtOffset(end);
  const QString unit = tabSpace();
  QStringList lines = getLinesRange(first, last + 1);
  std::vector<int> widths;
  int total = 0;
  for (const auto& l : lines) {
    int w = 0;
    // A line without the full unit gives up the leading spaces it has, so a single space under a
    // two-space unit still goes.
    if (!unit.isEmpty() && l.startsWith(unit)) {
      w = tabSize;
    } else {
      while (w < l.size() && l[w] == QLatin1Char(' ')) ++w;
    }
    widths.push_back(w);
    total += w;
  }
  const int firstStart = getLineStartOffset(first);
  tk::TextSelection next;
  if (selection_.isCollapsed()) {
    // A caret inside the removed blanks stops at the line's start instead of sliding into the line
    // above.
    next = tk::TextSelection::collapsed(std::max(start - widths.front(), firstStart));
  } else {
    // Where the last line will start after the edit: the total without its own width is what the
    // lines above it lose. With three widths of 2 and an old start of 20 that is 20 + 2 - 6 = 16,
    // so an end at 21 is held at 16, not 15.
    const int lastStart = getLineStartOffset(last) + widths.back() - total;
    next = withEnds(selection_, std::max(start - widths.front(), firstStart), std::max(end - total, lastStart));
  }
  for (int i = 0; i < lines.size(); ++i) lines[i].remove(0, widths[size_t(i)]);
  replaceRange(firstStart, lineEnd(last), lines.join(QLatin1Char('\n')));
  setSelection(next);
}

// ---- Deletion ---------------------------------------------------------------------------------

void ScrivaneController::deleteRange(int a, int b) {
  if (readOnly || undoApplying()) return;
  // These bounds also serve the single-character commands: backspace at 0 asks for -1 and
  // deleteForward at the end asks for length() + 1, and both end here without an edit.
  if (a < 0 || b > length() || a > b) return;
  // Uses edit rather than the rope directly, so deletions within a line stay in the line buffer.
  edit(a, b, QString(), tk::TextSelection::collapsed(a));
  notifyListeners();
}

// One offset is one scalar, so a character made of two UTF-16 units is removed whole.
void ScrivaneController::deleteForward() {
  const int start = selection_.start(), end = selection_.end();
  deleteRange(start, selection_.isCollapsed() ? start + 1 : end);
}

void ScrivaneController::backspace() {
  const int start = selection_.start(), end = selection_.end();
  if (selection_.isCollapsed())
    deleteRange(start - 1, start);
  else
    deleteRange(start, end);
}

void ScrivaneController::deleteToLineStart() {
  if (readOnly) return;
  if (!selection_.isCollapsed()) {
    replaceRange(selection_.start(), selection_.end(), QString());
    return;
  }
  const int b = selection_.extentOffset;
  if (b < 1) return;
  int a = getLineStartOffset(getLineAtOffset(b));
  // At the start of a line there is nothing to its left, so the break before it goes and the two
  // lines join.
  if (a == b) a = b - 1;
  replaceRange(a, b, QString());
}

// Deletes up to the end of the next run of word or other characters, crossing line breaks when
// only blanks remain. With "ab" above "  cd ef" and the caret at 2, the end is 3 + 4 = 7: the
// break, both spaces and "cd" go.
void ScrivaneController::deleteWordForward() {
  if (readOnly) return;
  if (!selection_.isCollapsed()) {
    replaceRange(selection_.start(), selection_.end(), QString());
    return;
  }
  const int a = selection_.extentOffset;
  const int n = length();
  if (a >= n) return;
  int line = getLineAtOffset(a);
  int lineStart = getLineStartOffset(line);
  QString text = getLineText(line);
  int from = TextOffsets(text).toUtf16Offset(a - lineStart);
  // Kept when no line below has anything but blanks; the deletion then runs to the document's end.
  int b = n;
  const int count = lineCount();
  while (true) {
    const int end = wordForwardEnd(text, from);
    if (end >= 0) {
      b = lineStart + TextOffsets(text).toScalarOffset(end);
      break;
    }
    if (++line >= count) break;
    lineStart = getLineStartOffset(line);
    text = getLineText(line);
    from = 0;
  }
  replaceRange(a, b, QString());
}

void ScrivaneController::deleteWordBackward() {
  if (readOnly) return;
  if (!selection_.isCollapsed()) {
    replaceRange(selection_.start(), selection_.end(), QString());
    return;
  }
  const int b = selection_.extentOffset;
  if (b < 1) return;
  const int line = getLineAtOffset(b);
  const int lineStart = getLineStartOffset(line);
  // Unlike the forward command this one crosses a break only from the very start of a line, and
  // then removes just the break.
  if (b == lineStart) {
    replaceRange(b - 1, b, QString());
    return;
  }
  const QString text = getLineText(line);
  const QString before = text.left(TextOffsets(text).toUtf16Offset(b - lineStart));
  // Used when only blanks stand before the caret: one of them is removed, not all.
  int a = b - 1;
  const int start = wordBackwardStart(before);
  if (start >= 0) a = lineStart + TextOffsets(before).toScalarOffset(start);
  replaceRange(a, b, QString());
}

}  // namespace scrivane
