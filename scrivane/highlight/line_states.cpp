/*
 * Caches for each line the state it ends in and a hash of its text, in three parallel vectors that
 * grow and shrink together. Entries below known_ are valid; those from known_ on are leftovers
 * from before an edit, kept for comparison. applyLineEdit splices the vectors and lowers known_;
 * store then refills from there and, once a new exit state equals the old one, revalidates the
 * rest in one step.
 */
#include "scrivane/highlight/line_states.h"
#include <QHash>
#include <algorithm>

namespace scrivane::highlight {

size_t LineStates::hashOf(const QString& text) { return size_t(qHash(text, 0x5eed)); }

std::optional<LineState> LineStates::entry(int64_t line) const {
  if (line <= 0) return LineState();
  // Line known_ itself can be answered, as it needs just the exit before it: with known_ at 3,
  // entry(3) reads exits_[2] and entry(4) gives nullopt.
  if (line > known_) return std::nullopt;
  return exits_[size_t(line - 1)];
}

bool LineStates::matches(int64_t line, size_t hash) const {
  return line >= 0 && line < known_ && hashes_[size_t(line)] == hash;
}

void LineStates::store(int64_t from, const std::vector<LineState>& exits, const std::vector<size_t>& hashes) {
  // Starting past known_ would count the skipped lines as valid.
  if (from < 0 || from > known_) return;
  size_t total = exits_.size();
  for (size_t k = 0; k < exits.size(); ++k) {
    size_t line = size_t(from) + k;
    // Before editEnd_ an equal state proves nothing about edited lines further down, and a
    // placeholder's state was never computed.
    if (line < total && int64_t(line) >= known_ && int64_t(line) + 1 >= editEnd_ && !placeholder_[line] &&
        exits_[line] == exits[k]) {
      // Same exit state as before the edits, and the lines below kept their texts.
      exits_[line] = exits[k];
      hashes_[line] = hashes[k];
      known_ = int64_t(total);
      editEnd_ = 0;
      return;
    }
    if (line >= total) {
      exits_.push_back(exits[k]);
      hashes_.push_back(hashes[k]);
      placeholder_.push_back(false);
      total = exits_.size();
    } else {
      exits_[line] = exits[k];
      hashes_[line] = hashes[k];
      placeholder_[line] = false;
    }
    known_ = std::max<int64_t>(known_, int64_t(line) + 1);
  }
}

void LineStates::truncate(int64_t line) {
  line = std::max<int64_t>(0, line);
  if (size_t(line) >= exits_.size()) return;
  exits_.resize(size_t(line));
  hashes_.resize(size_t(line));
  placeholder_.resize(size_t(line));
  known_ = std::min(known_, line);
  editEnd_ = std::min(editEnd_, line);
}

void LineStates::applyLineEdit(int64_t line, int64_t removed, int64_t inserted) {
  if (line < 0 || size_t(line) >= exits_.size()) {
    truncate(line);
    return;
  }
  int64_t end = std::min<int64_t>(int64_t(exits_.size()), line + removed);
  // The last new line inherits the old exit state of the last removed one: meeting it again
  // means the lines below start as they did. The other new lines are placeholders.
  std::optional<LineState> oldLast;
  if (end > line) oldLast = exits_[size_t(end - 1)];
  exits_.erase(exits_.begin() + line, exits_.begin() + end);
  hashes_.erase(hashes_.begin() + line, hashes_.begin() + end);
  placeholder_.erase(placeholder_.begin() + line, placeholder_.begin() + end);
  if (inserted > 0) {
    exits_.insert(exits_.begin() + line, size_t(inserted), LineState());
    hashes_.insert(hashes_.begin() + line, size_t(inserted), 0);
    placeholder_.insert(placeholder_.begin() + line, size_t(inserted), true);
    if (oldLast) {
      exits_[size_t(line + inserted - 1)] = *oldLast;
      placeholder_[size_t(line + inserted - 1)] = false;
    }
  }
  int64_t shifted = editEnd_ <= line ? editEnd_ : editEnd_ >= line + removed ? editEnd_ + inserted - removed : line + inserted;
  editEnd_ = std::max(shifted, line + inserted);
  known_ = std::min(known_, line);
}

}  // namespace scrivane::highlight
