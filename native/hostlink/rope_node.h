#pragma once
// The nodes of the rope's B-tree: immutable once built and shared between ropes by atomic counts.
// A leaf holds at most kLeafBytes of text, one byte per unit when every unit fits (Latin-1), else
// UTF-16, and never ends between the halves of a surrogate pair; a branch holds 1 to kMaxChildren
// nodes of one height. Every node caches the UTF-16 units, characters and line feeds below it,
// and per bracket kind its sums, so that a bracket's partner is found without reading the text
// between.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostlink::rope {

inline constexpr size_t kLeafBytes = 4096;
inline constexpr size_t kMaxChildren = 16;
// Below these a node at the seam of an edit is merged with a neighbour.
inline constexpr size_t kMinLeafBytes = kLeafBytes / 4;
inline constexpr size_t kMinChildren = 4;

inline bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

struct Counts {
  uint64_t units = 0, chars = 0, lfs = 0;
  Counts& operator+=(const Counts& o) {
    units += o.units;
    chars += o.chars;
    lfs += o.lfs;
    return *this;
  }
};

// One bracket kind ("()", "[]", "{}") over a run of text: openings less closings, and the lowest
// that difference reaches over the run's prefixes (0 for the empty one). The highest over its
// suffixes is net - minPrefix.
struct BracketSums {
  int32_t net = 0, minPrefix = 0;
};
// The kind of a bracket unit (0 round, 1 square, 2 curly) and +1 for an opening, -1 for a
// closing; 0 for other units.
inline int bracketStep(char16_t u, int& kind) {
  switch (u) {
    case u'(': kind = 0; return 1;
    case u')': kind = 0; return -1;
    case u'[': kind = 1; return 1;
    case u']': kind = 1; return -1;
    case u'{': kind = 2; return 1;
    case u'}': kind = 2; return -1;
    default: return 0;
  }
}

struct Node;
// An owning reference to a node.
class NodeRef {
 public:
  NodeRef() = default;
  // Adopts a new node's first count.
  explicit NodeRef(const Node* n) : n_(n) {}
  NodeRef(const NodeRef& o) : n_(o.n_) { retain(); }
  NodeRef(NodeRef&& o) noexcept : n_(std::exchange(o.n_, nullptr)) {}
  NodeRef& operator=(NodeRef o) noexcept {
    std::swap(n_, o.n_);
    return *this;
  }
  ~NodeRef() { release(); }
  const Node* get() const { return n_; }
  const Node* operator->() const { return n_; }
  const Node& operator*() const { return *n_; }
  explicit operator bool() const { return n_ != nullptr; }
  bool operator==(const NodeRef& o) const { return n_ == o.n_; }

 private:
  void retain() const;
  void release();
  const Node* n_ = nullptr;
};

struct Node {
  mutable std::atomic<uint32_t> refs{1};
  Counts counts;
  BracketSums brackets[3];
  uint32_t height = 0;  // 0 for a leaf
  bool isLeaf() const { return height == 0; }
};

struct Leaf final : Node {
  bool wide = false;
  std::string narrow;        // one byte per unit when !wide
  std::u16string wideUnits;  // when wide
  size_t size() const { return wide ? wideUnits.size() : narrow.size(); }
  char16_t unit(size_t i) const { return wide ? wideUnits[i] : char16_t(uint8_t(narrow[i])); }
  std::span<const uint8_t> narrowSpan() const {
    return {reinterpret_cast<const uint8_t*>(narrow.data()), narrow.size()};
  }
  std::span<const char16_t> wideSpan() const { return {wideUnits.data(), wideUnits.size()}; }
  // Calls f with the units [from, to) as a span of uint8_t or of char16_t.
  template <class F>
  decltype(auto) visit(size_t from, size_t to, F&& f) const {
    if (wide) return f(wideSpan().subspan(from, to - from));
    return f(narrowSpan().subspan(from, to - from));
  }
  // The unit index where character `c` begins (c <= chars).
  size_t unitOfChar(uint64_t c) const;
  // The characters that begin before unit index `u`.
  uint64_t charOfUnit(size_t u) const;
  void appendUnits(size_t from, size_t to, std::u16string& out) const;
  // Sets the counts and bracket sums from the stored units.
  void summarise();
};

struct Branch final : Node {
  std::vector<NodeRef> kids;
};

inline const Leaf& asLeaf(const Node& n) { return static_cast<const Leaf&>(n); }
inline const Branch& asBranch(const Node& n) { return static_cast<const Branch&>(n); }

inline void NodeRef::retain() const {
  if (n_) n_->refs.fetch_add(1, std::memory_order_relaxed);
}
inline void NodeRef::release() {
  if (n_ && n_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    if (n_->isLeaf()) delete &asLeaf(*n_);
    else delete &asBranch(*n_);
  }
  n_ = nullptr;
}

// One leaf of at most kLeafBytes of text.
NodeRef makeLeaf(std::u16string_view units);
// Leaves of well-formed text, split evenly so that none is over kLeafBytes.
std::vector<NodeRef> makeLeaves(std::u16string_view units);
// A branch over nodes of one height.
NodeRef makeBranch(std::vector<NodeRef> kids);
// One tree over nodes of one height, packed kMaxChildren to a branch (none for an empty list).
NodeRef packTree(std::vector<NodeRef> nodes);

}  // namespace hostlink::rope
