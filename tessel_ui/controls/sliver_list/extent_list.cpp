/*
 * Stores one extent per item in a growable buffer and answers offset and index queries from a
 * prefix-sum tree that is built on the first query. Setting an extent adjusts the running total
 * and, once it is built, the tree; a resize drops the tree, so the next query builds it again over
 * the whole buffer.
 */
#include "tessel_ui/controls/sliver_list/extent_list.h"
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace tessel {

namespace {
constexpr double kEpsilon = 1e-10;
int lowbit(int i) { return i & -i; }
}  // namespace

void ResizableFloat64List::resize(int newLength, const std::function<double(int)>& generator) {
  if (newLength == length_) return;
  ensureCapacity(newLength);
  for (int i = length_; i < newLength; ++i) buffer_[size_t(i)] = generator(i);
  length_ = newLength;
  maybeTrim();
}

void ResizableFloat64List::resizeWithDefault(int newLength, double value) {
  resize(newLength, [value](int) { return value; });
}

void ResizableFloat64List::ensureCapacity(int n) {
  int c = capacity();
  while (c < n) c *= 2;
  reallocate(c);
}

void ResizableFloat64List::maybeTrim() {
  // With capacity 64 and length 20 this stops at 32, since 16 slots would be too few.
  int c = capacity();
  while (c > kMinCapacity && c / 2 >= length_) c /= 2;
  reallocate(c);
}

void ResizableFloat64List::reallocate(int n) {
  if (n == capacity()) return;
  std::vector<double> next(size_t(n), 0.0);
  for (int i = 0; i < length_ && i < n; ++i) next[size_t(i)] = buffer_[size_t(i)];
  buffer_.swap(next);
}

FenwickTree::FenwickTree(const std::vector<double>& values) : nodes_(values.size() + 1, 0.0) {
  int n = size();
  for (int i = 1; i <= n; ++i) {
    nodes_[size_t(i)] += values[size_t(i - 1)];
    int j = i + lowbit(i);
    // Node i is complete here, so it passes its sum to the next larger node that covers it (1 to
    // 2, 2 to 4, 3 to 4), which builds the tree in one sweep.
    if (j <= n) nodes_[size_t(j)] += nodes_[size_t(i)];
  }
}

double FenwickTree::prefix(int count) const {
  double sum = 0;
  for (int i = count; i > 0; i -= lowbit(i)) sum += nodes_[size_t(i)];
  return sum;
}

void FenwickTree::add(int index, double delta) {
  int n = size();
  for (int i = index + 1; i <= n; i += lowbit(i)) nodes_[size_t(i)] += delta;
}

int FenwickTree::lowerPosition(double x) const {
  int n = size();
  int step = int(std::bit_floor(unsigned(n)));
  int pos = 0;
  // For values 10, 20, 30, 0 and x = 30, node 4 (60) is too large, node 2 (30) fits and leaves 0,
  // node 3 (30) does not fit: position 2. An offset on a boundary thus belongs to the item after
  // it.
  while (step != 0 && pos < n) {
    int candidate = pos + step;
    if (candidate <= n && nodes_[size_t(candidate)] <= x) {
      pos = candidate;
      x -= nodes_[size_t(candidate)];
    }
    step >>= 1;
  }
  return pos;
}

void ExtentList::setTotal(double v) { total_ = std::abs(v) < kEpsilon ? 0.0 : v; }

FenwickTree& ExtentList::tree() {
  if (!tree_) tree_.emplace(extents_.buffer());
  return *tree_;
}

void ExtentList::setExtent(int index, double extent) {
  double delta = extent - extents_[index];
  extents_[index] = extent;
  setTotal(total_ + delta);
  if (tree_) tree_->add(index, delta);
}

double ExtentList::offsetForIndex(int index) { return tree().prefix(index); }

std::optional<int> ExtentList::indexForOffset(double offset) {
  // Slots past the length may hold old values that the tree counts too; this test keeps the search
  // from running into them.
  if (offset >= total_) return std::nullopt;
  return tree().lowerPosition(offset);
}

void ExtentList::resize(int newLength, const Estimator& estimator) {
  int old = length();
  if (newLength < old) {
    // Recompute the total from whichever side is shorter.
    if (old - newLength < newLength) {
      for (int i = newLength; i < old; ++i) setTotal(total_ - extents_[i]);
    } else {
      setTotal(0);
      for (int i = 0; i < newLength; ++i) setTotal(total_ + extents_[i]);
    }
  }
  double added = 0;
  double uniform = estimator(std::nullopt);
  if (uniform > 0) {
    extents_.resizeWithDefault(newLength, uniform);
    if (newLength > old) added = double(newLength - old) * uniform;
  } else {
    extents_.resize(newLength, [&](int i) {
      double e = estimator(i);
      added += e;
      return e;
    });
  }
  if (newLength > old) setTotal(total_ + added);
  // The tree is sized for the old buffer and its sums are stale.
  tree_.reset();
}

void ExtentManager::resize(int count) {
  if (count == list_.length()) return;
  list_.resize(count, [this](std::optional<int> i) { return delegate_->estimateExtentForItem(i); });
}

}  // namespace tessel
