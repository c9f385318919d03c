#pragma once
// Positions and ranges in text, in UTF-16 code units.

namespace tk {

// Which side of a line break a position belongs to.
enum class TextAffinity { upstream, downstream };

// A caret position in UTF-16 code units.
struct TextPosition {
  int offset = 0;
  TextAffinity affinity = TextAffinity::downstream;
  bool operator==(const TextPosition&) const = default;
};

// A range [start, end) in UTF-16 code units; invalid when negative.
struct TextRange {
  int start = -1, end = -1;
  bool isValid() const { return start >= 0 && end >= 0; }
  bool isCollapsed() const { return start == end; }
  bool operator==(const TextRange&) const = default;
};

}  // namespace tk
