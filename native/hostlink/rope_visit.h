#pragma once
// The leaf walks of Rope::visit and Rope::visitBackward (included by rope.h).
#include <algorithm>

namespace hostlink::rope::detail {

// [start, end) in characters relative to the node, start < end.
template <class F>
bool visitNode(const Node& n, uint64_t start, uint64_t end, F& f) {
  if (n.isLeaf()) {
    const auto& l = asLeaf(n);
    return l.visit(l.unitOfChar(start), l.unitOfChar(end), f);
  }
  uint64_t acc = 0;
  for (const auto& k : asBranch(n).kids) {
    uint64_t c = k->counts.chars;
    if (acc + c > start) {
      uint64_t s = start > acc ? start - acc : 0;
      uint64_t e = std::min(end - acc, c);
      if (!visitNode(*k, s, e, f)) return false;
    }
    acc += c;
    if (acc >= end) break;
  }
  return true;
}

// [0, end) relative to the node, last leaf first.
template <class F>
bool visitNodeBackward(const Node& n, uint64_t end, F& f) {
  if (n.isLeaf()) {
    const auto& l = asLeaf(n);
    return l.visit(0, l.unitOfChar(end), f);
  }
  const auto& kids = asBranch(n).kids;
  uint64_t acc = n.counts.chars;
  for (size_t i = kids.size(); i-- > 0;) {
    uint64_t c = kids[i]->counts.chars;
    acc -= c;
    if (acc >= end) continue;
    if (!visitNodeBackward(*kids[i], std::min(end - acc, c), f)) return false;
  }
  return true;
}

}  // namespace hostlink::rope::detail

namespace hostlink {

template <class F>
void Rope::visit(uint64_t start, uint64_t end, F&& f) const {
  end = std::min(end, lenChars());
  if (!root_ || start >= end) return;
  rope::detail::visitNode(*root_, start, end, f);
}

template <class F>
void Rope::visitBackward(uint64_t end, F&& f) const {
  end = std::min(end, lenChars());
  if (!root_ || end == 0) return;
  rope::detail::visitNodeBackward(*root_, end, f);
}

}  // namespace hostlink
