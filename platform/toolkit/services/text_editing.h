#pragma once
// Editing values: text, selection and composing range, and the deltas between them.
#include "platform/toolkit/painting/text_position.h"
#include <QString>
#include <algorithm>

namespace tk {

// A selection from base to extent in UTF-16 code units; collapsed it is the caret.
struct TextSelection {
  int baseOffset = -1, extentOffset = -1;
  TextAffinity affinity = TextAffinity::downstream;
  bool isDirectional = false;
  static TextSelection collapsed(int offset, TextAffinity a = TextAffinity::downstream) { return {offset, offset, a}; }
  static TextSelection range(int base, int extent) { return {base, extent}; }
  int start() const { return std::min(baseOffset, extentOffset); }
  int end() const { return std::max(baseOffset, extentOffset); }
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  bool operator==(const TextSelection& o) const { return baseOffset == o.baseOffset && extentOffset == o.extentOffset; }
};

// An editable's text with its selection and composing range.
struct TextEditingValue {
  QString text;
  TextSelection selection = TextSelection::collapsed(0);
  TextRange composing{};
  bool operator==(const TextEditingValue& o) const {
    return text == o.text && selection == o.selection && composing == o.composing;
  }
  // Replaces [start, end) with `with`, leaving the caret after it.
  TextEditingValue replaced(int start, int end, const QString& with) const;
};

// What moved a selection.
enum class SelectionChangedCause { tap, doubleTap, longPress, keyboard, toolbar, drag, stylus };

// One step of an edit, for delta clients.
struct TextEditingDelta {
  enum class Kind { insertion, deletion, replacement, nonText } kind = Kind::nonText;
  QString oldText;
  QString textInserted;
  TextRange replaced;  // in oldText
  TextSelection selection;
  TextRange composing;
  TextEditingValue apply(const TextEditingValue& v) const;
  static TextEditingDelta between(const TextEditingValue& a, const TextEditingValue& b);
};

}  // namespace tk
