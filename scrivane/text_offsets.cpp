/*
 * Converts between character offsets and UTF-16 indexes by walking the string. unitsAt sets the
 * step of each walk, so the conversions agree on what a pair is; nothing is remembered between
 * calls, so the cost grows with the distance walked.
 */
#include "scrivane/text_offsets.h"

namespace scrivane {

namespace {
// Code units of the character that starts at `i` (1 or 2).
inline int unitsAt(QStringView s, int i) {
  // The bounds test comes first, so a high surrogate at the very end counts one unit and nothing
  // past it is read.
  return (i + 1 < s.size() && TextOffsets::isHigh(s[i].unicode()) && TextOffsets::isLow(s[i + 1].unicode())) ? 2 : 1;
}
}  // namespace

int TextOffsets::toUtf16Offset(int offset) const {
  if (offset <= 0) return 0;
  const int n = int(s_.size());
  int i = 0;
  // With "a", a surrogate pair and "b", offset 2 steps over 1 + 2 units and gives index 3.
  for (int c = 0; c < offset && i < n; ++c) i += unitsAt(s_, i);
  return std::min(i, n);
}

int TextOffsets::utf16After(int index, int count) const {
  const int n = int(s_.size());
  int i = std::clamp(index, 0, n);
  for (int c = 0; c < count && i < n; ++c) i += unitsAt(s_, i);
  return std::min(i, n);
}

int TextOffsets::toScalarOffset(int index) const {
  const int n = int(s_.size());
  const int stop = std::clamp(index, 0, n);
  int i = 0, count = 0;
  while (i < stop) {
    i += unitsAt(s_, i);
    ++count;
  }
  return count;
}

QString TextOffsets::scalarSubstring(int start, int end) const {
  const int a = toUtf16Offset(start);
  // An end before the start gives an empty text.
  const int b = end < 0 ? int(s_.size()) : std::max(a, toUtf16Offset(end));
  return s_.mid(a, b - a).toString();
}

QList<int> TextOffsets::toScalarRanges(const std::vector<std::pair<int, int>>& pairs) const {
  QList<int> out;
  out.reserve(qsizetype(pairs.size() * 2));
  const int n = int(s_.size());
  int index = 0, count = 0;
  auto convert = [&](int value) {
    // A value behind the walk restarts it from the beginning; that includes an index inside a pair
    // already stepped over.
    if (value < index) index = count = 0;
    while (index < value && index < n) {
      index += unitsAt(s_, index);
      ++count;
    }
    return count;
  };
  for (const auto& [a, b] : pairs) {
    out.append(convert(a));
    out.append(convert(b));
  }
  return out;
}

bool TextOffsets::isLowSurrogateAt(int index) const {
  return index >= 0 && index < s_.size() && isLow(s_[index].unicode());
}

}  // namespace scrivane
