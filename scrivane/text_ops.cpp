/*
 * Helpers for text and editing values that hold no state. withoutCarriageReturns combines two of
 * them: normalizeLineBreaks rewrites the text, and carriageReturnsBefore, run on the old text,
 * tells how far each position moves back.
 */
#include "scrivane/text_ops.h"
#include "scrivane/text_offsets.h"

namespace scrivane {

QString normalizeLineBreaks(const QString& text) {
  if (!text.contains(QLatin1Char('\r'))) return text;
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return out;
}

int carriageReturnsBefore(const QString& text, int index) {
  if (!text.contains(QStringLiteral("\r\n"))) return 0;
  // A pair counts once its LF lies at or before `index`. In "a\r\nb", index 3 becomes 2, and index
  // 2, between CR and LF, becomes 1, just before the LF.
  const int stop = std::clamp(index + 1, 0, int(text.size()));
  int pairs = 0;
  for (int i = 0; i + 1 < stop; ++i)
    if (text[i] == QLatin1Char('\r') && text[i + 1] == QLatin1Char('\n')) ++pairs;
  return pairs;
}

tk::TextEditingValue withoutCarriageReturns(const tk::TextEditingValue& value) {
  if (!value.text.contains(QStringLiteral("\r\n"))) return value;
  auto fix = [&](int p) { return p < 0 ? p : p - carriageReturnsBefore(value.text, p); };
  tk::TextEditingValue out = value;
  out.text = normalizeLineBreaks(value.text);
  out.selection.baseOffset = fix(value.selection.baseOffset);
  out.selection.extentOffset = fix(value.selection.extentOffset);
  out.composing.start = fix(value.composing.start);
  out.composing.end = fix(value.composing.end);
  return out;
}

QString withoutSyllableSeparators(const QString& text) {
  QString out = text;
  out.remove(QChar(0x0027));
  out.remove(QChar(0x2019));
  return out;
}

std::optional<ChangedSpan> changedSpan(const QString& oldText, const QString& newText) {
  if (oldText == newText) return std::nullopt;
  const int on = int(oldText.size()), nn = int(newText.size());
  const int shorter = std::min(on, nn);
  int i = 0;
  while (i < shorter && oldText[i] == newText[i]) ++i;
  // Two characters can share a high surrogate and differ in the low one; stepping back puts the
  // whole pair in the span.
  if (i > 0 && i < on && TextOffsets::isLow(oldText[i].unicode())) --i;
  // The suffix may not run into the prefix: from "aa" to "aaa" the prefix takes 2 units, so the
  // suffix gets none and the span is an insertion of "a" at 2.
  int j = 0;
  while (j < shorter - i && oldText[on - 1 - j] == newText[nn - 1 - j]) ++j;
  // The same at the other end: a suffix that begins with a low surrogate gives that unit back to
  // the span.
  if (j > 0 && on - j > 0 && on - j < on && TextOffsets::isLow(oldText[on - j].unicode())) --j;
  return ChangedSpan{i, on - j, newText.mid(i, nn - j - i)};
}

bool isEditorSpace(char16_t u) {
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 ||
         u == 0xFEFF;
}

bool changesText(const tk::TextEditingDelta& delta) {
  using Kind = tk::TextEditingDelta::Kind;
  switch (delta.kind) {
    case Kind::nonText: return false;
    case Kind::replacement:
      return delta.oldText.mid(delta.replaced.start, delta.replaced.end - delta.replaced.start) != delta.textInserted;
    case Kind::insertion:
    case Kind::deletion: return true;
  }
  return true;
}

bool isComposing(const tk::TextRange& range) { return range.start >= 0 && range.end >= 0 && range.start != range.end; }

}  // namespace scrivane
