#pragma once
// Small text operations shared by the controller's edit pipeline and its input-method side:
// line-break normalisation, CR LF offset correction, syllable-separator removal, the changed
// span between two texts, and delta and composing tests. All indexes are UTF-16 based.
#include "platform/toolkit/services/text_editing.h"
#include <QString>
#include <optional>

namespace scrivane {

// Every CR LF pair becomes LF; a CR not followed by LF stays. A text without CR comes back as is.
QString normalizeLineBreaks(const QString& text);
// 0 when the text holds no CR LF; else the CR LF pairs inside its first index + 1 code units.
int carriageReturnsBefore(const QString& text, int index);
// An editing value with LF breaks: each non-negative position (selection base and extent,
// composing start and end) drops the CR LF pairs before it. Unchanged without CR LF.
tk::TextEditingValue withoutCarriageReturns(const tk::TextEditingValue& value);
// The text without U+0027 and U+2019 (input methods use them between syllables).
QString withoutSyllableSeparators(const QString& text);

// The span that turns `old` into `new`: [start, end) of old replaced by `replacement`.
struct ChangedSpan {
  int start = 0;
  int end = 0;
  QString replacement;
  bool operator==(const ChangedSpan&) const = default;
};
// None when equal; never splits a surrogate pair of the old text.
std::optional<ChangedSpan> changedSpan(const QString& oldText, const QString& newText);

// The editor's white space, as a trim removes it: ECMAScript's \s and the next-line control.
bool isEditorSpace(char16_t unit);

// Whether a text-input delta changes the text (a replacement by the same text does not).
bool changesText(const tk::TextEditingDelta& delta);
// Both ends not negative and different.
bool isComposing(const tk::TextRange& range);

}  // namespace scrivane
