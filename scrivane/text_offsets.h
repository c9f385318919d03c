#pragma once
// Conversions between character offsets (Unicode scalar values) and UTF-16 indexes inside one
// string. Everything the editor exchanges counts characters; UTF-16 indexes live only inside
// a single string (a line's text, a text-input value, a search subject).
#include <QList>
#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

namespace scrivane {

// Views one string (not owned: it must outlive the view). A character steps over two code units
// exactly when a high surrogate is directly followed by a low one; a lone surrogate is one
// character.
class TextOffsets {
 public:
  explicit TextOffsets(QStringView text) : s_(text) {}

  // The UTF-16 index where the character at `offset` begins; the string's length at or past its
  // end, 0 for a negative offset.
  int toUtf16Offset(int offset) const;
  // The index reached by stepping `count` characters forward from `index`, stopping at the end.
  int utf16After(int index, int count) const;
  // The number of characters that begin before `index` (an index inside a pair counts the pair).
  int toScalarOffset(int index) const;
  // The text between the indexes of character offsets `start` and `end` (-1: the string's end).
  QString scalarSubstring(int start, int end = -1) const;
  // Character offsets of (start index, end index) pairs, flat: [start0, end0, start1, ...];
  // ascending input is converted in one pass over the string.
  QList<int> toScalarRanges(const std::vector<std::pair<int, int>>& pairs) const;
  // Whether the code unit at `index` is a low surrogate (false outside the string).
  bool isLowSurrogateAt(int index) const;
  // The number of characters of the whole string.
  int length() const { return toScalarOffset(int(s_.size())); }

  static bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
  static bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

 private:
  QStringView s_;
};

// Characters of a whole string (pairs count once).
inline int scalarLength(QStringView text) { return TextOffsets(text).length(); }

}  // namespace scrivane
