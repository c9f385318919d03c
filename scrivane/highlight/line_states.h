#pragma once
// Each line's exit state for a known prefix of the document, with the hash of the text it came
// from, so that a line can be tokenised alone when its entry state is known. Line edits keep
// the states below the edit and mark the rest stale; a recomputation that meets an old state
// again revalidates everything after it. Owned by the highlighter; UI thread only.
#include "scrivane/highlight/tokens.h"
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace scrivane::highlight {

class LineStates {
 public:
  static size_t hashOf(const QString& text);

  // Lines [0, known()) have exit states that hold for the document as it is.
  int64_t known() const { return known_; }
  // The state line `line` starts in, when known (line 0: the document's start).
  std::optional<LineState> entry(int64_t line) const;
  // Whether line `line`'s state was computed from a text with this hash.
  bool matches(int64_t line, size_t hash) const;
  // Stores the exit states and text hashes of the lines [from, from + exits.size()), which were
  // computed from `entry(from)`; `from` must not lie past known(). Meeting an old exit state
  // after the last edited line makes the stale states below it hold again.
  void store(int64_t from, const std::vector<LineState>& exits, const std::vector<size_t>& hashes);
  // Forgets the states of line `line` and below.
  void truncate(int64_t line);
  // `removed` lines from `line` on became `inserted` new ones.
  void applyLineEdit(int64_t line, int64_t removed, int64_t inserted);

 private:
  std::vector<LineState> exits_;
  std::vector<size_t> hashes_;
  std::vector<bool> placeholder_;  // an inserted line never computed: its old state means nothing
  int64_t known_ = 0;
  int64_t editEnd_ = 0;  // lines from here on kept their old texts through the edits
};

}  // namespace scrivane::highlight
