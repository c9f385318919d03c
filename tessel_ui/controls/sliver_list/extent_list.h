#pragma once
// Per-item extents of a long list with prefix sums: the bookkeeping behind SuperSliverList.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tessel {

// A growable array of doubles whose capacity is 16 times a power of two: it doubles while growing
// and halves while it still fits in half, so small swings in length do not reallocate.
class ResizableFloat64List {
 public:
  static constexpr int kMinCapacity = 16;
  ResizableFloat64List() : buffer_(kMinCapacity, 0.0) {}
  int length() const { return length_; }
  bool isEmpty() const { return length_ == 0; }
  int capacity() const { return int(buffer_.size()); }
  double operator[](int i) const { return buffer_[size_t(i)]; }
  double& operator[](int i) { return buffer_[size_t(i)]; }
  // The whole buffer, capacity long; slots past the length hold zeros or left-over values.
  const std::vector<double>& buffer() const { return buffer_; }
  // New slots, in increasing order, receive generator(slot).
  void resize(int newLength, const std::function<double(int)>& generator);
  void resizeWithDefault(int newLength, double value);

 private:
  void ensureCapacity(int n);
  void maybeTrim();
  void reallocate(int n);
  std::vector<double> buffer_;
  int length_ = 0;
};

// Prefix sums over one snapshot of an extent buffer (binary indexed tree, as large as the buffer's
// capacity). Node i holds the extents of items i - lowbit(i) .. i - 1.
class FenwickTree {
 public:
  explicit FenwickTree(const std::vector<double>& values);
  int size() const { return int(nodes_.size()) - 1; }
  // The sum of the first `count` values.
  double prefix(int count) const;
  void add(int index, double delta);
  // The largest position whose prefix sum is at most x.
  int lowerPosition(double x) const;

 private:
  std::vector<double> nodes_;
};

// The extents of one list's items, their total and (lazily) their prefix sums. A total whose
// magnitude falls below 1e-10 is stored as exactly 0. Owned by the list's element.
class ExtentList {
 public:
  // Asked with an item index for one new item's extent, or without one for an extent common to
  // all items (0 or less: none).
  using Estimator = std::function<double(std::optional<int>)>;
  int length() const { return extents_.length(); }
  double extentAt(int index) const { return extents_[index]; }
  double totalExtent() const { return total_; }
  int capacity() const { return extents_.capacity(); }
  void setExtent(int index, double extent);
  // The sum of the extents before `index` (the total for index == length).
  double offsetForIndex(int index);
  // The item whose span holds `offset`; none at or past the total. Below 0: item 0.
  std::optional<int> indexForOffset(double offset);
  void resize(int newLength, const Estimator& estimator);
  bool hasTree() const { return tree_.has_value(); }

 private:
  void setTotal(double v);
  FenwickTree& tree();
  ResizableFloat64List extents_;
  double total_ = 0;
  std::optional<FenwickTree> tree_;
};

// What an extent manager asks of its list.
class ExtentManagerDelegate {
 public:
  virtual ~ExtentManagerDelegate() = default;
  virtual double estimateExtentForItem(std::optional<int> index) = 0;
  // The scroll offset of the list's viewport at which item `index` is centred.
  virtual double getOffsetToReveal(int index) = 0;
};

// The extent bookkeeping of one list, owned by its element; a list controller may refer to it
// while the element lives.
class ExtentManager {
 public:
  explicit ExtentManager(ExtentManagerDelegate* delegate) : delegate_(delegate) {}
  void resize(int count);
  void setExtent(int index, double extent) { list_.setExtent(index, extent); }
  double offsetForIndex(int index) { return list_.offsetForIndex(index); }
  std::optional<int> indexForOffset(double offset) { return list_.indexForOffset(offset); }
  double getOffsetToReveal(int index) { return delegate_->getOffsetToReveal(index); }
  double totalExtent() const { return list_.totalExtent(); }
  int length() const { return list_.length(); }
  double extentAt(int index) const { return list_.extentAt(index); }
  ExtentList& list() { return list_; }

 private:
  ExtentManagerDelegate* delegate_;
  ExtentList list_;
};

}  // namespace tessel
