/*
 * Turns per-line row counts into vertical positions and back, using a Fenwick tree whose entry i
 * sums the i & -i lines ending at line i - 1. The first measurement or hidden line leaves uniform
 * mode, which returns when a bulk change leaves neither kind. Bulk changes only mark the tree
 * dirty and the next position query rebuilds it, while a single new measurement is patched in
 * place. An unmeasured line has the estimate in rows_, and code that writes that array must keep
 * it so.
 */
#include "scrivane/line_layout.h"
#include <algorithm>
#include <cmath>

namespace scrivane {

// A negative count becomes 0. The one-entry tree need not be marked dirty, because uniform queries
// do not read it.
void ViewLineLayout::reset(int64_t n) {
  lineCount = std::max<int64_t>(0, n);
  rows_.clear();
  flags_.clear();
  tree_.assign(1, 0.0);
  hiddenCount_ = measuredCount_ = 0;
  uniform_ = true;
  treeDirty_ = false;
}

void ViewLineLayout::materialize() {
  if (!uniform_) return;
  uniform_ = false;
  rows_.assign(size_t(lineCount), estimate);
  flags_.assign(size_t(lineCount), 0);
  treeDirty_ = true;
}

// The uniform_ test guards the index: flags_ is empty in that mode even though line may be below
// lineCount.
bool ViewLineLayout::isHidden(int64_t line) const {
  return !uniform_ && line >= 0 && line < lineCount && (flags_[size_t(line)] & kHidden);
}

bool ViewLineLayout::isMeasured(int64_t line) const {
  return !uniform_ && line >= 0 && line < lineCount && (flags_[size_t(line)] & kMeasured);
}

double ViewLineLayout::rowsOf(int64_t line) const {
  if (uniform_) return estimate;
  if (line < 0 || line >= lineCount) return 0;
  return (flags_[size_t(line)] & kHidden) ? 0 : rows_[size_t(line)];
}

double ViewLineLayout::shownRowsOf(int64_t line) const {
  if (uniform_) return estimate;
  if (line < 0 || line >= lineCount) return 0;
  return rows_[size_t(line)];
}

// The result is about the stored rows only: a first measurement equal to the estimate returns
// false yet counts as measured, and a hidden line can return true though no top moves.
bool ViewLineLayout::setRows(int64_t line, double rows) {
  if (line < 0 || line >= lineCount) return false;
  materialize();
  uint8_t& f = flags_[size_t(line)];
  if (!(f & kMeasured)) {
    f |= kMeasured;
    ++measuredCount_;
  }
  double diff = rows - rows_[size_t(line)];
  if (diff == 0) return false;
  rows_[size_t(line)] = rows;
  if ((f & kHidden) || treeDirty_) return true;
  for (int64_t i = line + 1; i <= lineCount; i += i & -i) tree_[size_t(i)] += diff;
  return true;
}

void ViewLineLayout::setHiddenRanges(const std::vector<HiddenRange>& ranges) {
  if (hiddenCount_ == 0 && ranges.empty()) return;
  if (ranges.empty() && measuredCount_ == 0) {
    reset(lineCount);
    return;
  }
  materialize();
  for (uint8_t& f : flags_) f &= uint8_t(~kHidden);
  hiddenCount_ = 0;
  for (const HiddenRange& r : ranges) {
    int64_t end = std::min(r.end, lineCount);
    for (int64_t i = std::max<int64_t>(0, r.start); i < end; ++i) {
      uint8_t& f = flags_[size_t(i)];
      // Ranges may overlap; counting a line twice would keep hiddenCount_ above 0 after splice
      // removed it.
      if (f & kHidden) continue;
      f |= kHidden;
      ++hiddenCount_;
    }
  }
  if (hiddenCount_ == 0 && measuredCount_ == 0)
    reset(lineCount);
  else
    treeDirty_ = true;
}

void ViewLineLayout::splice(int64_t start, int64_t removed, int64_t inserted) {
  start = std::clamp<int64_t>(start, 0, lineCount);
  // With 10 lines, start 8 and removed 5 give removed 2.
  removed = std::clamp<int64_t>(removed, 0, lineCount - start);
  inserted = std::max<int64_t>(0, inserted);
  int64_t n = lineCount + inserted - removed;
  if (uniform_) {
    lineCount = n;
    return;
  }
  // The counts must drop while flags_ still describes the removed lines.
  for (int64_t i = start; i < start + removed; ++i) {
    uint8_t f = flags_[size_t(i)];
    if (f & kHidden) --hiddenCount_;
    if (f & kMeasured) --measuredCount_;
  }
  if (hiddenCount_ == 0 && measuredCount_ == 0) {
    reset(n);
    return;
  }
  std::vector<double> rows;
  std::vector<uint8_t> flags;
  rows.reserve(size_t(n));
  flags.reserve(size_t(n));
  rows.insert(rows.end(), rows_.begin(), rows_.begin() + start);
  flags.insert(flags.end(), flags_.begin(), flags_.begin() + start);
  rows.insert(rows.end(), size_t(inserted), estimate);
  flags.insert(flags.end(), size_t(inserted), 0);
  rows.insert(rows.end(), rows_.begin() + start + removed, rows_.end());
  flags.insert(flags.end(), flags_.begin() + start + removed, flags_.end());
  rows_ = std::move(rows);
  flags_ = std::move(flags);
  lineCount = n;
  treeDirty_ = true;
}

void ViewLineLayout::setEstimate(double x) {
  if (x <= 0 || x == estimate) return;
  estimate = x;
  if (uniform_) return;
  for (size_t i = 0; i < rows_.size(); ++i)
    if (!(flags_[i] & kMeasured)) rows_[i] = x;
  treeDirty_ = true;
}

void ViewLineLayout::invalidateAll() {
  if (uniform_) return;
  if (hiddenCount_ == 0) {
    reset(lineCount);
    return;
  }
  for (uint8_t& f : flags_) f &= uint8_t(~kMeasured);
  measuredCount_ = 0;
  std::fill(rows_.begin(), rows_.end(), estimate);
  treeDirty_ = true;
}

void ViewLineLayout::ensureTree() {
  if (!treeDirty_) return;
  // Linear build: place each line's rows, then push every entry to its parent once.
  tree_.assign(size_t(lineCount) + 1, 0.0);
  for (int64_t i = 0; i < lineCount; ++i)
    if (!(flags_[size_t(i)] & kHidden)) tree_[size_t(i) + 1] += rows_[size_t(i)];
  // Ascending order matters: an entry is complete before it is added to its parent, as 1 into 2,
  // then 2 into 4.
  for (int64_t i = 1; i <= lineCount; ++i) {
    int64_t j = i + (i & -i);
    if (j <= lineCount) tree_[size_t(j)] += tree_[size_t(i)];
  }
  treeDirty_ = false;
}

double ViewLineLayout::prefix(int64_t k) {
  ensureTree();
  double sum = 0;
  for (; k > 0; k -= k & -k) sum += tree_[size_t(k)];
  return sum;
}

double ViewLineLayout::lineTop(int64_t line) {
  int64_t k = std::clamp<int64_t>(line, 0, lineCount);
  if (uniform_) return double(k) * estimate * lineHeight;
  return prefix(k) * lineHeight;
}

// Needs per-line mode, since in uniform mode tree_ has no entries for the lines. If every line is
// hidden, the descent runs to lineCount and the final min gives the last line.
int64_t ViewLineLayout::lineAtRow(double r) {
  if (lineCount == 0) return 0;
  double total = prefix(lineCount);
  if (r >= total) r = total - 0.5;
  if (r < 0) r = 0;
  int64_t step = 1;
  while (step * 2 <= lineCount) step *= 2;
  int64_t pos = 0;
  for (; step > 0; step /= 2) {
    if (pos + step <= lineCount && tree_[size_t(pos + step)] <= r) {
      pos += step;
      r -= tree_[size_t(pos)];
    }
  }
  return std::min(pos, lineCount - 1);
}

int64_t ViewLineLayout::lineAt(double y) {
  if (uniform_) {
    if (lineCount == 0) return 0;
    double r = y / (lineHeight * estimate);
    if (r <= 0) return 0;
    if (r >= double(lineCount)) return lineCount - 1;
    return int64_t(std::floor(r));
  }
  return lineAtRow(y / lineHeight);
}

int64_t ViewLineLayout::nextVisible(int64_t line) {
  if (lineCount == 0) return 0;
  line = std::clamp<int64_t>(line, 0, lineCount - 1);
  // A hidden line shares its top with the next visible one, and the extra half row lands inside
  // that line despite rounding in the sums. When the hidden lines reach the end, lineAtRow falls
  // back to the last visible line before them.
  if (!uniform_ && (flags_[size_t(line)] & kHidden)) return lineAtRow(prefix(line) + 0.5);
  return line;
}

}  // namespace scrivane
